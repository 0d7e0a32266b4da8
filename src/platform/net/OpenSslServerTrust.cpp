/*
 * Judges a server's certificate chain with OpenSSL's verifier, against either the lazily loaded
 * system store or a store built from the caller's anchors. The chain starts out as the server
 * presented it, and a successful evaluation replaces it with the path the verifier built. The leaf
 * and presented stack are borrowed, so both must outlive the trust object.
 */
#include "platform/net/OpenSslServerTrust.h"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "base/Log.h"

namespace pallad::platform {
namespace {

// Anchors may be intermediates or the server's own certificate, so a chain
// may end at any of them (partial chains).
X509StoreHolder anchorStore(const std::vector<DerCertificate>& anchors) {
    X509StoreHolder store(X509_STORE_new());
    for (const auto& der : anchors) {
        const unsigned char* cursor = der.data();
        const X509Holder certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
        // The store takes its own reference, so the holder may drop this one. Anchors that do not
        // decode are skipped; if none remain, the store is empty and no chain verifies.
        if (certificate) X509_STORE_add_cert(store.get(), certificate.get());
    }
    return store;
}

bool isIpAddress(const std::string& host) { return OctetStringHolder(a2i_IPADDRESS(host.c_str())) != nullptr; }

}  // namespace

SystemTrustStore::SystemTrustStore(std::filesystem::path location) : location_(std::move(location)) {}

X509_STORE* SystemTrustStore::store() {
    std::call_once(loaded_, [this] {
        store_.reset(X509_STORE_new());
        // With an error code, is_directory does not throw: a missing path counts as a file, fails
        // to load and is logged. The once flag is then spent, so a failed load is not retried.
        std::error_code error;
        const bool loaded = std::filesystem::is_directory(location_, error)
                                ? X509_STORE_load_path(store_.get(), location_.c_str()) == 1
                                : X509_STORE_load_file(store_.get(), location_.c_str()) == 1;
        if (!loaded) log("The system trust store {} could not be read; no server is trusted by it", location_.string());
    });
    return store_.get();
}

OpenSslServerTrust::OpenSslServerTrust(X509* leaf, STACK_OF(X509) * presented, SystemTrustStore& system)
    : leaf_(leaf), presented_(presented), system_(system) {
    chain_.push_back(derOf(leaf));
    for (int i = 0; presented && i < sk_X509_num(presented); ++i) {
        X509* certificate = sk_X509_value(presented, i);
        // The presented stack may contain the leaf too: leaf A with stack A, B gives A, B.
        if (X509_cmp(certificate, leaf) != 0) chain_.push_back(derOf(certificate));
    }
}

bool OpenSslServerTrust::evaluate(const std::optional<std::string>& host,
                                  const std::vector<DerCertificate>* anchors) {
    X509StoreHolder ownAnchors;
    if (anchors) ownAnchors = anchorStore(*anchors);
    // Given anchors replace the system store; they do not add to it.
    X509_STORE* store = anchors ? ownAnchors.get() : system_.store();

    const X509StoreContextHolder context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, leaf_, presented_) != 1) return false;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    if (anchors) X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_PARTIAL_CHAIN);
    // Without a host only the chain is verified, not the name or the server purpose.
    if (host) {
        X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
        const bool hostSet = isIpAddress(*host) ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host->c_str()) == 1
                                                : X509_VERIFY_PARAM_set1_host(parameters, host->c_str(), host->size()) == 1;
        if (!hostSet) return false;
    }
    if (X509_verify_cert(context.get()) != 1) return false;

    // Reached only on success, so a refused chain keeps its earlier contents. The built stack
    // belongs to the context and must be copied before that goes.
    chain_.clear();
    STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
    for (int i = 0; i < sk_X509_num(built); ++i) chain_.push_back(derOf(sk_X509_value(built, i)));
    return true;
}

DerCertificate derOf(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return {};
    DerCertificate der(static_cast<std::size_t>(length));
    // i2d_X509 advances the pointer it is given, so it gets a copy.
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    return der;
}

}  // namespace pallad::platform
