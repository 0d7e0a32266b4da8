/*
 * Builds a small certificate hierarchy in memory with OpenSSL and keeps it as PEM and DER. Issuing
 * needs the issuer's live certificate and key, so the constructor makes the root first, then the
 * intermediate, then the leaves, and encodes each for the accessors. The live objects end with the
 * constructor; the PKCS#12 export therefore parses the stored PEM again. The root is also written
 * to a temporary file that the destructor removes.
 */
#include "support/TestPki.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "support/OpenSsl.h"

namespace pallad::test {
namespace {

// What a certificate says, apart from its key, serial and issuer.
struct Profile {
    // Held as a bare pointer, like the extension values below, so the strings must outlive the
    // profile; the ones used here are literals.
    const char* commonName;
    // Negative values lie in the past: -1 is a day ago.
    long validFromDays;  // relative to now
    long validToDays;
    std::vector<std::pair<int, const char*>> extensions;  // NID and value in configuration-file syntax
};

// In days, counting 365 to the year.
constexpr long kTenYears = 3650;

// Keeps a certificate together with its private key, since both are needed when it acts as the
// issuer of another.
struct Issued {
    X509Ptr certificate;
    KeyPtr key;
};

KeyPtr generateKey() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    checkOpenSsl(key != nullptr, "P-256 key generation");
    return key;
}

// X509_get_serialNumber returns the certificate's own field, so the number is written in place.
void setRandomSerial(X509* certificate) {
    const BignumPtr serial(BN_new());
    // 127 bits keep the DER integer positive and within the 20-octet limit.
    checkOpenSsl(serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                     BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
                 "random serial");
}

// Builds the extension from its configuration-file text. The context names issuer and subject
// because values such as "hash" and "keyid:always" are computed from those certificates. On a bad
// value the text itself is the error message.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    checkOpenSsl(extension != nullptr, value);
    // X509_add_ext stores a copy, so the extension is freed here either way, before the check that
    // may leave the function.
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    checkOpenSsl(added == 1, "X509_add_ext");
}

// A certificate for a fresh key, signed by `issuer`, or by itself without one.
Issued issue(const Profile& profile, const Issued* issuer) {
    Issued issued{X509Ptr(X509_new()), generateKey()};
    X509* certificate = issued.certificate.get();
    checkOpenSsl(certificate != nullptr, "X509_new");
    // Without an issuer the certificate stands in for its own, and its own key signs it.
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : issued.key.get();

    setRandomSerial(certificate);
    X509_NAME* subject = X509_get_subject_name(certificate);
    // The order within this chain matters: a self-signed certificate takes its issuer name from
    // its own subject, which must be set by then. The validity offsets count from the current
    // time, as the null argument asks.
    checkOpenSsl(X509_set_version(certificate, X509_VERSION_3) == 1 &&
                     X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                                                reinterpret_cast<const unsigned char*>(profile.commonName), -1, -1,
                                                0) == 1 &&
                     X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate)) == 1 &&
                     X509_time_adj_ex(X509_getm_notBefore(certificate), profile.validFromDays, 0, nullptr) &&
                     X509_time_adj_ex(X509_getm_notAfter(certificate), profile.validToDays, 0, nullptr) &&
                     X509_set_pubkey(certificate, issued.key.get()) == 1,
                 profile.commonName);

    // "hash" is computed from the public key, so this has to follow X509_set_pubkey.
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    // Copies the issuer's subject key identifier, and "keyid:always" makes it an error if there is
    // none. Issuers made by this function have one, from the line above.
    if (issuer) addExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    for (const auto& [nid, value] : profile.extensions) addExtension(certificate, issuerCertificate, nid, value);

    // Signing comes last because the signature covers all fields and extensions; a later change
    // would invalidate it. Success returns the signature's length, not 1.
    checkOpenSsl(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "X509_sign");
    return issued;
}

// Copies the text out, since the pointer is only good while the BIO lives.
std::string drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

TestCertificate encode(const Issued& issued) {
    const BioPtr certificatePem(BIO_new(BIO_s_mem()));
    const BioPtr keyPem(BIO_new(BIO_s_mem()));
    checkOpenSsl(certificatePem && keyPem && PEM_write_bio_X509(certificatePem.get(), issued.certificate.get()) == 1 &&
                     PEM_write_bio_PrivateKey(keyPem.get(), issued.key.get(), nullptr, nullptr, 0, nullptr,
                                              nullptr) == 1,
                 "PEM encoding");

    // Starting from null makes i2d_X509 allocate the buffer, which has to go back through
    // OPENSSL_free once copied.
    unsigned char* der = nullptr;
    const int derSize = i2d_X509(issued.certificate.get(), &der);
    checkOpenSsl(derSize > 0, "DER encoding");
    TestCertificate encoded{drain(certificatePem.get()), drain(keyPem.get()), {der, der + derSize}};
    OPENSSL_free(der);
    return encoded;
}

Profile authority(const char* commonName, const char* basicConstraints) {
    return {commonName,
            -1,
            kTenYears,
            {{NID_basic_constraints, basicConstraints}, {NID_key_usage, "critical,keyCertSign,cRLSign"}}};
}

// A null `subjectAltName` leaves that extension out, as the client certificate does. The default
// validity runs from a day ago for ten years.
Profile leaf(const char* commonName, const char* extendedKeyUsage, const char* subjectAltName,
             long validFromDays = -1, long validToDays = kTenYears) {
    Profile profile{commonName,
                    validFromDays,
                    validToDays,
                    {{NID_basic_constraints, "critical,CA:FALSE"},
                     {NID_key_usage, "critical,digitalSignature"},
                     {NID_ext_key_usage, extendedKeyUsage}}};
    if (subjectAltName) profile.extensions.emplace_back(NID_subject_alt_name, subjectAltName);
    return profile;
}

// Covers both the name and the address, so a client may connect by either and still match.
constexpr const char* kLocalhostNames = "DNS:localhost,IP:127.0.0.1";

std::filesystem::path writeRootStore(const std::string& pem) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pallad-test-root-XXXXXX.pem").string();
    // The 4 is the length of ".pem", which mkstemps must leave alone; it replaces the X's before
    // it in `pattern` itself. The file then exists under a unique name, and is reopened by that
    // name to be written.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) throw std::runtime_error("mkstemps failed");
    ::close(fd);
    std::ofstream(pattern, std::ios::binary) << pem;
    return pattern;
}

}  // namespace

TestPki::TestPki() {
    const Issued root = issue(authority("Pallad Test Root", "critical,CA:TRUE"), nullptr);
    const Issued intermediate = issue(authority("Pallad Test Intermediate", "critical,CA:TRUE,pathlen:0"), &root);

    root_ = encode(root);
    intermediate_ = encode(intermediate);
    localhostLeaf_ = encode(issue(leaf("localhost", "serverAuth", kLocalhostNames), &intermediate));
    otherHostLeaf_ = encode(issue(leaf("other.invalid", "serverAuth", "DNS:other.invalid"), &intermediate));
    // Valid from 30 days ago until yesterday; names and issuer match the good leaf, so only the
    // dates differ.
    expiredLeaf_ = encode(issue(leaf("localhost", "serverAuth", kLocalhostNames, -30, -1), &intermediate));
    selfSignedLeaf_ = encode(issue(leaf("localhost", "serverAuth", kLocalhostNames), nullptr));
    client_ = encode(issue(leaf("Pallad Test Client", "clientAuth", nullptr), &intermediate));
    // Needs `root_`, so it comes after the encoding above.
    rootStoreFile_ = writeRootStore(root_.certificatePem);
}

TestPki::~TestPki() {
    // The error_code overload reports a failed removal instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove(rootStoreFile_, ec);
}

const TestPki& TestPki::shared() {
    // Built on the first call, with concurrent first callers waiting for it, and destroyed at
    // normal process exit, which removes the root file.
    static const TestPki pki;
    return pki;
}

std::vector<std::uint8_t> TestPki::clientPkcs12(const std::string& passphrase) const {
    const KeyPtr key = readPrivateKey(client_.privateKeyPem);
    const auto certificate = readCertificates(client_.certificatePem);
    const auto intermediate = readCertificates(intermediate_.certificatePem);
    const CertificateStackPtr extra(sk_X509_new_null());
    // The flag takes an extra reference for the stack, so `intermediate` keeps its own and each
    // can be released separately.
    checkOpenSsl(extra && X509_add_cert(extra.get(), intermediate.at(0).get(), X509_ADD_FLAG_UP_REF) == 1,
                 "PKCS#12 chain");

    // Zero algorithms and counts pick OpenSSL's defaults (AES-256-CBC under
    // PBKDF2, SHA-256 MAC).
    const Pkcs12Ptr pkcs12(PKCS12_create(passphrase.c_str(), "Pallad Test Client", key.get(),
                                         certificate.at(0).get(), extra.get(), 0, 0, 0, 0, 0));
    checkOpenSsl(pkcs12 != nullptr, "PKCS12_create");
    unsigned char* der = nullptr;
    const int size = i2d_PKCS12(pkcs12.get(), &der);
    checkOpenSsl(size > 0, "PKCS#12 encoding");
    std::vector<std::uint8_t> bytes(der, der + size);
    OPENSSL_free(der);
    return bytes;
}

}  // namespace pallad::test
