#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "platform/Http.h"
#include "platform/net/OpenSslServerTrust.h"

namespace pallad::platform {

// Puts the judging of the server's chain and the choice of a client identity
// of one connection in the hands of `handler` (null: the system's roots for
// `host`, no identity). The context keeps what it needs until it is freed.
void installTlsHandshakeHooks(SSL_CTX* context, std::string host, std::shared_ptr<TlsChallengeHandler> handler,
                              SystemTrustStore& system);

}  // namespace pallad::platform
