#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Http.h"

namespace pallad::platform {

// A private key, its certificate and the further certificates of its chain.
class OpenSslClientIdentity final : public ClientIdentity {
public:
    OpenSslClientIdentity(EVP_PKEY* key, X509* certificate, STACK_OF(X509) * chain);
    ~OpenSslClientIdentity() override;
    OpenSslClientIdentity(const OpenSslClientIdentity&) = delete;
    OpenSslClientIdentity& operator=(const OpenSslClientIdentity&) = delete;

    // Makes the connection present this identity. False when OpenSSL refuses
    // it (a key that does not match the certificate).
    bool presentOn(SSL* connection) const;

private:
    EVP_PKEY* key_;
    X509* certificate_;
    STACK_OF(X509) * chain_;
};

// Reads a PKCS#12 buffer; null when it is damaged or the pass phrase is wrong.
std::shared_ptr<const OpenSslClientIdentity> importPkcs12Identity(std::span<const std::uint8_t> data,
                                                                  const std::string& passphrase);

}  // namespace pallad::platform
