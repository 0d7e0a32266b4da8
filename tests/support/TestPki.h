#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pallad::test {

struct TestCertificate {
    std::string certificatePem;     // this certificate alone
    std::string privateKeyPem;      // PKCS#8 PEM, unencrypted
    std::vector<std::uint8_t> der;  // this certificate in DER
};

// A certificate authority for TLS tests, made once per process with P-256
// keys and SHA-256 signatures: a root, an intermediate under it (path length
// 0), and leaves issued by the intermediate. Every certificate is valid from
// a day ago for ten years unless said otherwise.
class TestPki {
public:
    static const TestPki& shared();

    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    const TestCertificate& root() const { return root_; }
    const TestCertificate& intermediate() const { return intermediate_; }
    // Server leaves. localhost: DNS:localhost and IP:127.0.0.1.
    const TestCertificate& localhostLeaf() const { return localhostLeaf_; }
    const TestCertificate& otherHostLeaf() const { return otherHostLeaf_; }  // DNS:other.invalid only
    const TestCertificate& expiredLeaf() const { return expiredLeaf_; }      // localhost, ended a day ago
    const TestCertificate& selfSignedLeaf() const { return selfSignedLeaf_; }  // localhost, outside the PKI
    // "Pallad Test Client", for client authentication.
    const TestCertificate& client() const { return client_; }

    // A PEM file holding only the root: what tests install as the system
    // trust store. Removed at process exit.
    const std::filesystem::path& rootStoreFile() const { return rootStoreFile_; }

    // The client identity as PKCS#12: its key and certificate, with the
    // intermediate as an extra certificate, protected by `passphrase` with
    // OpenSSL's default algorithms.
    std::vector<std::uint8_t> clientPkcs12(const std::string& passphrase) const;

private:
    TestPki();

    TestCertificate root_;
    TestCertificate intermediate_;
    TestCertificate localhostLeaf_;
    TestCertificate otherHostLeaf_;
    TestCertificate expiredLeaf_;
    TestCertificate selfSignedLeaf_;
    TestCertificate client_;
    std::filesystem::path rootStoreFile_;
};

}  // namespace pallad::test
