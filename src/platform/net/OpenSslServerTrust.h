#pragma once

#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"
#include "platform/net/OpenSslHandles.h"

namespace pallad::platform {

// The certificates the system trusts, read from a PEM bundle file (or a
// hashed directory) the first time a chain is judged against them.
class SystemTrustStore {
public:
    explicit SystemTrustStore(std::filesystem::path location);
    SystemTrustStore(const SystemTrustStore&) = delete;
    SystemTrustStore& operator=(const SystemTrustStore&) = delete;

    // Thread-safe; an unreadable location gives an empty store that trusts
    // nothing.
    X509_STORE* store();

private:
    std::filesystem::path location_;
    std::once_flag loaded_;
    X509StoreHolder store_;
};

// A chain as presented in a handshake: the server's certificate and the
// further certificates it sent, judged against the system store or given
// anchors with OpenSSL's verifier.
class OpenSslServerTrust final : public ServerTrust {
public:
    OpenSslServerTrust(X509* leaf, STACK_OF(X509) * presented, SystemTrustStore& system);

    bool evaluate(const std::optional<std::string>& host, const std::vector<DerCertificate>* anchors) override;
    std::vector<DerCertificate> certificateChain() const override { return chain_; }

private:
    X509* leaf_;
    STACK_OF(X509) * presented_;
    SystemTrustStore& system_;
    std::vector<DerCertificate> chain_;
};

DerCertificate derOf(X509* certificate);

}  // namespace pallad::platform
