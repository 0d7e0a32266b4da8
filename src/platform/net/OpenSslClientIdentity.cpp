#include "platform/net/OpenSslClientIdentity.h"

#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace pallad::platform {

OpenSslClientIdentity::OpenSslClientIdentity(PrivateKeyHolder key, X509Holder certificate, X509StackHolder chain)
    : key_(std::move(key)), certificate_(std::move(certificate)), chain_(std::move(chain)) {}

bool OpenSslClientIdentity::presentOn(SSL* connection) const {
    // SSL_set1_chain copies the stack and takes references of its own.
    return SSL_use_certificate(connection, certificate_.get()) == 1 &&
           SSL_use_PrivateKey(connection, key_.get()) == 1 &&
           (!chain_ || SSL_set1_chain(connection, chain_.get()) == 1);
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
    const Pkcs12Holder container(d2i_PKCS12(nullptr, &cursor, static_cast<long>(data.size())));
    if (!container) return nullptr;

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    bool parsed = PKCS12_parse(container.get(), passphrase.c_str(), &key, &certificate, &chain) == 1;
    // An empty pass phrase may also mean "no password at all".
    if (!parsed && passphrase.empty()) parsed = PKCS12_parse(container.get(), nullptr, &key, &certificate, &chain) == 1;
    PrivateKeyHolder ownKey(key);
    X509Holder ownCertificate(certificate);
    X509StackHolder ownChain(chain);
    if (!parsed || !ownKey || !ownCertificate) return nullptr;
    if (ownChain && sk_X509_num(ownChain.get()) == 0) ownChain.reset();
    return std::make_shared<OpenSslClientIdentity>(std::move(ownKey), std::move(ownCertificate), std::move(ownChain));
}

}  // namespace pallad::platform
