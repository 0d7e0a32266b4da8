#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

// Ownership and PEM helpers shared by the test PKI, the loopback server and
// their tests.
namespace pallad::test {

template <auto Free>
struct OpenSslFree {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

void freeCertificateStack(STACK_OF(X509) * stack);

using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using CertificateStackPtr = std::unique_ptr<STACK_OF(X509), OpenSslFree<freeCertificateStack>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslFree<PKCS12_free>>;
using SslContextPtr = std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, OpenSslFree<SSL_free>>;

// Throws std::runtime_error naming `what` and OpenSSL's queued errors unless
// `ok`.
void checkOpenSsl(bool ok, const char* what);

// Every certificate in a PEM text, in order.
std::vector<X509Ptr> readCertificates(std::string_view pem);
KeyPtr readPrivateKey(std::string_view pem);

// The subject on one line, as "/CN=...".
std::string subjectLine(const X509* certificate);

}  // namespace pallad::test
