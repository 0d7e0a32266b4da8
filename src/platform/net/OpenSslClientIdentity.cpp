#include "platform/net/OpenSslClientIdentity.h"

#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace pallad::platform {

OpenSslClientIdentity::OpenSslClientIdentity(EVP_PKEY* key, X509* certificate, STACK_OF(X509) * chain)
    : key_(key), certificate_(certificate), chain_(chain) {}

OpenSslClientIdentity::~OpenSslClientIdentity() {
    EVP_PKEY_free(key_);
    X509_free(certificate_);
    sk_X509_pop_free(chain_, X509_free);
}

bool OpenSslClientIdentity::presentOn(SSL* connection) const {
    // SSL_set1_chain copies the stack and takes references of its own.
    return SSL_use_certificate(connection, certificate_) == 1 && SSL_use_PrivateKey(connection, key_) == 1 &&
           (!chain_ || SSL_set1_chain(connection, chain_) == 1);
}

std::shared_ptr<const OpenSslClientIdentity> importPkcs12Identity(std::span<const std::uint8_t> data,
                                                                  const std::string& passphrase) {
    // Many PKCS#12 files still use the older ciphers of OpenSSL's legacy
    // provider; load it beside the default one until the process ends.
    static std::once_flag legacyLoaded;
    std::call_once(legacyLoaded, [] {
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
        std::atexit([] { OSSL_PROVIDER_unload(legacy); });
    });

    if (data.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    const unsigned char* cursor = data.data();
    PKCS12* container = d2i_PKCS12(nullptr, &cursor, static_cast<long>(data.size()));
    if (!container) return nullptr;

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    bool parsed = PKCS12_parse(container, passphrase.c_str(), &key, &certificate, &chain) == 1;
    // An empty pass phrase may also mean "no password at all".
    if (!parsed && passphrase.empty()) parsed = PKCS12_parse(container, nullptr, &key, &certificate, &chain) == 1;
    PKCS12_free(container);
    if (!parsed || !key || !certificate) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        sk_X509_pop_free(chain, X509_free);
        return nullptr;
    }
    if (chain && sk_X509_num(chain) == 0) {
        sk_X509_free(chain);
        chain = nullptr;
    }
    return std::make_shared<OpenSslClientIdentity>(key, certificate, chain);
}

}  // namespace pallad::platform
