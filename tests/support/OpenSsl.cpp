/*
 * Turns PEM text into owned OpenSSL objects, and failed OpenSSL calls into exceptions. Both
 * readers parse from a memory BIO over the caller's text. Failures go through checkOpenSsl, which
 * empties the calling thread's error queue into the message.
 */
#include "support/OpenSsl.h"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace pallad::test {
namespace {

BioPtr memoryBio(std::string_view pem) {
    // The BIO reads the caller's bytes in place, so the text must outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    checkOpenSsl(bio != nullptr, "BIO_new_mem_buf");
    return bio;
}

}  // namespace

void freeCertificateStack(STACK_OF(X509) * stack) {
    sk_X509_pop_free(stack, X509_free);
}

void checkOpenSsl(bool ok, const char* what) {
    if (ok) return;
    std::string message = what;
    while (const unsigned long error = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(error, text, sizeof text);
        message += std::string("; ") + text;
    }
    throw std::runtime_error(message);
}

std::vector<X509Ptr> readCertificates(std::string_view pem) {
    const BioPtr bio = memoryBio(pem);
    std::vector<X509Ptr> certificates;
    while (X509Ptr certificate{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        certificates.push_back(std::move(certificate));
    }
    // The loop ends on the "no start line" of the end of input.
    ERR_clear_error();
    return certificates;
}

KeyPtr readPrivateKey(std::string_view pem) {
    // The temporary BIO lives until the end of this statement, by which time the key is parsed.
    KeyPtr key(PEM_read_bio_PrivateKey(memoryBio(pem).get(), nullptr, nullptr, nullptr));
    checkOpenSsl(key != nullptr, "PEM private key");
    return key;
}

std::string subjectLine(const X509* certificate) {
    // Given no buffer, OpenSSL allocates the line itself, hence the OPENSSL_free once it is
    // copied.
    char* line = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    checkOpenSsl(line != nullptr, "X509_NAME_oneline");
    std::string subject = line;
    OPENSSL_free(line);
    return subject;
}

}  // namespace pallad::test
