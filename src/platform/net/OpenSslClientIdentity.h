#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Http.h"
#include "platform/net/OpenSslHandles.h"

namespace pallad::platform {

// A private key, its certificate and the further certificates of its chain.
class OpenSslClientIdentity final : public ClientIdentity {
public:
    // `chain` may be null.
    OpenSslClientIdentity(PrivateKeyHolder key, X509Holder certificate, X509StackHolder chain);

    // Makes the connection present this identity. False when OpenSSL refuses
    // it (a key that does not match the certificate).
    bool presentOn(SSL* connection) const;

private:
    PrivateKeyHolder key_;
    X509Holder certificate_;
    X509StackHolder chain_;
};

// Reads a PKCS#12 buffer; null when it is damaged or the pass phrase is wrong.
std::shared_ptr<const OpenSslClientIdentity> importPkcs12Identity(std::span<const std::uint8_t> data,
                                                                  const std::string& passphrase);

}  // namespace pallad::platform
