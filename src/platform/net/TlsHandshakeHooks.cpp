/*
 * Routes two decisions of a TLS handshake, whether to accept the server and which client
 * certificate to present, to a challenge handler. The installer stores a record in the SSL_CTX,
 * and both callbacks find it again through the connection's context. Install before creating the
 * SSL object, which copies the verify mode and certificate callback from its context.
 */
#include "platform/net/TlsHandshakeHooks.h"

#include <openssl/x509_vfy.h>

#include "base/CBoundary.h"
#include "platform/net/OpenSslClientIdentity.h"

namespace pallad::platform {
namespace {

struct ConnectionTrust {
    std::string host;
    std::shared_ptr<TlsChallengeHandler> handler;
    // Borrowed: the system store must outlive every context that holds this record.
    SystemTrustStore* system;
};

void freeConnectionTrust(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) noexcept {
    delete static_cast<ConnectionTrust*>(pointer);
}

// The index is registered once per process, and the static initialisation is thread-safe.
// Registering the free function with it ties each record's life to its context.
int connectionTrustIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeConnectionTrust);
    return index;
}

ConnectionTrust* connectionTrustOf(SSL* connection) {
    return static_cast<ConnectionTrust*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), connectionTrustIndex()));
}

bool acceptsServerChain(X509_STORE_CTX* presented) {
    auto* connection =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(presented, SSL_get_ex_data_X509_STORE_CTX_idx()));
    ConnectionTrust* trust = connection ? connectionTrustOf(connection) : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(presented);
    if (!trust || !leaf) return false;
    OpenSslServerTrust serverTrust(leaf, X509_STORE_CTX_get0_untrusted(presented), *trust->system);
    // Without a handler the chain must verify against the system store and match the host.
    return trust->handler ? trust->handler->acceptServerTrust(serverTrust, trust->host)
                          : serverTrust.evaluate(trust->host, nullptr);
}

// Replaces OpenSSL's own chain verification for the connection. A judge
// that fails refuses the server.
int judgeServerChain(X509_STORE_CTX* presented, void*) noexcept {
    const bool accepted =
        guardCallback("TLS server trust", false, [presented] { return acceptsServerChain(presented); });
    // OpenSSL takes the connection's verify result from this context, while evaluate works on one
    // of its own, so the verdict has to be copied here.
    X509_STORE_CTX_set_error(presented, accepted ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
    return accepted ? 1 : 0;
}

// Called only when the server asks for a client certificate. 0 ends the
// handshake, as when the chosen identity cannot be presented.
int presentClientIdentity(SSL* connection, void*) noexcept {
    return guardCallback("TLS client identity", 0, [connection] {
        ConnectionTrust* trust = connectionTrustOf(connection);
        if (!trust || !trust->handler) return 1;
        // An identity of another class casts to null and counts as none: the handshake goes on
        // without a client certificate.
        const auto identity =
            std::dynamic_pointer_cast<const OpenSslClientIdentity>(trust->handler->clientIdentity());
        return identity && !identity->presentOn(connection) ? 0 : 1;
    });
}

}  // namespace

void installTlsHandshakeHooks(SSL_CTX* context, std::string host, std::shared_ptr<TlsChallengeHandler> handler,
                              SystemTrustStore& system) {
    auto trust = std::make_unique<ConnectionTrust>(ConnectionTrust{std::move(host), std::move(handler), &system});
    auto* previous = static_cast<ConnectionTrust*>(SSL_CTX_get_ex_data(context, connectionTrustIndex()));
    // Setting the slot does not free its old value, so the previous record is deleted here, once
    // nothing points to it. If setting fails, the unique_ptr frees the new record; a context left
    // with no record refuses every server.
    if (SSL_CTX_set_ex_data(context, connectionTrustIndex(), trust.get()) == 1) {
        trust.release();  // the context frees it with itself
        delete previous;
    }
    // On a client, SSL_VERIFY_PEER is what makes a refused chain end the handshake.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, judgeServerChain, nullptr);
    SSL_CTX_set_cert_cb(context, presentClientIdentity, nullptr);
}

}  // namespace pallad::platform
