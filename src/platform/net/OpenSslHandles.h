/*
 * Ties OpenSSL pointers to unique_ptr aliases, so an owned object is released on any return path.
 * The free function is a template argument, so the deleter itself carries no state.
 */
#pragma once

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace pallad::platform {

// Frees an OpenSSL object with the function its type pairs with.
template <auto Free>
struct OpenSslFree {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

// Gives the two-argument sk_X509_pop_free the one-argument form the deleter calls. It releases the
// certificates as well as the stack, so a holder must never wrap a borrowed stack.
inline void freeCertificateStack(STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); }

using X509Holder = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using X509StackHolder = std::unique_ptr<STACK_OF(X509), OpenSslFree<freeCertificateStack>>;
using X509StoreHolder = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE_free>>;
using X509StoreContextHolder = std::unique_ptr<X509_STORE_CTX, OpenSslFree<X509_STORE_CTX_free>>;
using PrivateKeyHolder = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using Pkcs12Holder = std::unique_ptr<PKCS12, OpenSslFree<PKCS12_free>>;
using OctetStringHolder = std::unique_ptr<ASN1_OCTET_STRING, OpenSslFree<ASN1_OCTET_STRING_free>>;

}  // namespace pallad::platform
