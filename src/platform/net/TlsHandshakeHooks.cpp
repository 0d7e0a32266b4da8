#include "platform/net/TlsHandshakeHooks.h"

#include <openssl/x509_vfy.h>

#include "platform/net/OpenSslClientIdentity.h"

namespace pallad::platform {
namespace {

struct ConnectionTrust {
    std::string host;
    std::shared_ptr<TlsChallengeHandler> handler;
    SystemTrustStore* system;
};

void freeConnectionTrust(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<ConnectionTrust*>(pointer);
}

int connectionTrustIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeConnectionTrust);
    return index;
}

ConnectionTrust* connectionTrustOf(SSL* connection) {
    return static_cast<ConnectionTrust*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), connectionTrustIndex()));
}

// Replaces OpenSSL's own chain verification for the connection.
int judgeServerChain(X509_STORE_CTX* presented, void*) {
    auto* connection =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(presented, SSL_get_ex_data_X509_STORE_CTX_idx()));
    ConnectionTrust* trust = connection ? connectionTrustOf(connection) : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(presented);
    bool accepted = false;
    if (trust && leaf) {
        OpenSslServerTrust serverTrust(leaf, X509_STORE_CTX_get0_untrusted(presented), *trust->system);
        accepted = trust->handler ? trust->handler->acceptServerTrust(serverTrust, trust->host)
                                  : serverTrust.evaluate(trust->host, nullptr);
    }
    X509_STORE_CTX_set_error(presented, accepted ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
    return accepted ? 1 : 0;
}

// Called only when the server asks for a client certificate.
int presentClientIdentity(SSL* connection, void*) {
    ConnectionTrust* trust = connectionTrustOf(connection);
    if (!trust || !trust->handler) return 1;
    const auto identity = std::dynamic_pointer_cast<const OpenSslClientIdentity>(trust->handler->clientIdentity());
    if (identity && !identity->presentOn(connection)) return 0;
    return 1;
}

}  // namespace

void installTlsHandshakeHooks(SSL_CTX* context, std::string host, std::shared_ptr<TlsChallengeHandler> handler,
                              SystemTrustStore& system) {
    delete static_cast<ConnectionTrust*>(SSL_CTX_get_ex_data(context, connectionTrustIndex()));
    SSL_CTX_set_ex_data(context, connectionTrustIndex(),
                        new ConnectionTrust{std::move(host), std::move(handler), &system});
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, judgeServerChain, nullptr);
    SSL_CTX_set_cert_cb(context, presentClientIdentity, nullptr);
}

}  // namespace pallad::platform
