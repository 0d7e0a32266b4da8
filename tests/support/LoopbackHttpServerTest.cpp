#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "support/OpenSsl.h"
#include "support/TestPki.h"

namespace pallad::test {
namespace {

using namespace std::chrono_literals;

const TestPki& pki() {
    return TestPki::shared();
}

ServerOptions localhostTls() {
    ServerOptions options;
    options.tls = true;
    options.certificateChainPem = pki().localhostLeaf().certificatePem + pki().intermediate().certificatePem;
    options.privateKeyPem = pki().localhostLeaf().privateKeyPem;
    return options;
}

struct Pkcs12Contents {
    KeyPtr key;
    X509Ptr certificate;
    CertificateStackPtr extra;
};

std::optional<Pkcs12Contents> openPkcs12(const std::vector<std::uint8_t>& der, const char* passphrase) {
    const unsigned char* data = der.data();
    const Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &data, static_cast<long>(der.size())));
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* extra = nullptr;
    if (!pkcs12 || PKCS12_parse(pkcs12.get(), passphrase, &key, &certificate, &extra) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return Pkcs12Contents{KeyPtr(key), X509Ptr(certificate), CertificateStackPtr(extra)};
}

// A client context trusting only the test root, presenting the test client
// identity (loaded from its PKCS#12 form) if asked to.
SslContextPtr clientContext(bool withIdentity) {
    SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    checkOpenSsl(context != nullptr, "SSL_CTX_new");
    const auto root = readCertificates(pki().root().certificatePem);
    checkOpenSsl(X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), root.at(0).get()) == 1, "trust root");
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (withIdentity) {
        const auto identity = openPkcs12(pki().clientPkcs12("pw"), "pw");
        checkOpenSsl(identity && SSL_CTX_use_certificate(context.get(), identity->certificate.get()) == 1 &&
                         SSL_CTX_use_PrivateKey(context.get(), identity->key.get()) == 1 &&
                         SSL_CTX_add1_chain_cert(context.get(), sk_X509_value(identity->extra.get(), 0)) == 1,
                     "client identity");
    }
    return context;
}

// A blocking client of the server's port; over TLS, checking the name
// "localhost", when given a context.
class Client {
public:
    explicit Client(std::uint16_t port, SSL_CTX* tls = nullptr) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::system_error(errno, std::generic_category(), "connect");
        }
        if (tls) {
            ssl_.reset(SSL_new(tls));
            checkOpenSsl(ssl_ && SSL_set_fd(ssl_.get(), fd_) == 1 && SSL_set1_host(ssl_.get(), "localhost") == 1,
                         "client TLS");
        }
    }
    ~Client() {
        ssl_.reset();
        ::close(fd_);
        // A refused handshake's errors would otherwise show in later failure
        // messages on this thread.
        ERR_clear_error();
    }

    bool handshake() { return SSL_connect(ssl_.get()) == 1 && SSL_get_verify_result(ssl_.get()) == X509_V_OK; }

    void send(std::string_view data) {
        if (ssl_) {
            SSL_write(ssl_.get(), data.data(), static_cast<int>(data.size()));
        } else {
            ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        }
    }

    // Up to and including `terminator`, or what came before the end.
    std::string readThrough(std::string_view terminator) {
        auto found = buffer_.find(terminator);
        while (found == std::string::npos && fill()) found = buffer_.find(terminator);
        if (found == std::string::npos) return std::exchange(buffer_, {});
        std::string taken = buffer_.substr(0, found + terminator.size());
        buffer_.erase(0, taken.size());
        return taken;
    }

    std::string readToEnd() {
        while (fill()) {
        }
        return std::exchange(buffer_, {});
    }

private:
    bool fill() {
        char chunk[4096];
        const auto received = ssl_ ? SSL_read(ssl_.get(), chunk, sizeof chunk) : ::recv(fd_, chunk, sizeof chunk, 0);
        if (received <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(received));
        return true;
    }

    int fd_;
    SslPtr ssl_;
    std::string buffer_;
};

// For what the server notes on its own threads after the client has seen
// the outcome.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LoopbackHttpServer, AnswersSeveralRequestsOnOneTlsConnection) {
    LoopbackHttpServer server(localhostTls(), [](const ReceivedRequest& request) {
        ServerResponse response;
        response.status = 201;
        response.reason = "Created";
        response.headers = {{"X-Method", request.method}};
        response.body = "got " + request.body;
        return response;
    });
    const auto context = clientContext(false);
    Client client(server.port(), context.get());
    ASSERT_TRUE(client.handshake());

    const std::string uploadHead =
        "POST /upload?x=1 HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n"
        "Expect: 100-continue\r\n\r\n";
    client.send(uploadHead);
    EXPECT_EQ(client.readThrough("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("5\r\nhello\r\n6;note=1\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n");
    EXPECT_EQ(client.readThrough("hello world"),
              "HTTP/1.1 201 Created\r\nX-Method: POST\r\nContent-Length: 15\r\n\r\ngot hello world");

    client.send("GET /second HTTP/1.1\r\nhost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.readToEnd(), "HTTP/1.1 201 Created\r\nX-Method: GET\r\nContent-Length: 4\r\n\r\ngot ");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/upload?x=1");
    EXPECT_EQ(requests[0].head, uploadHead);
    EXPECT_EQ(requests[0].body, "hello world");
    EXPECT_EQ(requests[0].header("transfer-encoding"), "chunked");
    EXPECT_EQ(requests[0].clientCertificateSubject, std::nullopt);
    EXPECT_EQ(requests[1].target, "/second");
    EXPECT_EQ(requests[1].headers.at(0).first, "host");
    EXPECT_EQ(server.handshakeFailures(), 0u);
}

TEST(LoopbackHttpServer, RequiredClientCertificateAdmitsOnlyTheTestClient) {
    ServerOptions options = localhostTls();
    options.requireClientCertificate = true;
    options.clientCaPem = pki().root().certificatePem;
    LoopbackHttpServer server(options, [](const ReceivedRequest&) { return ServerResponse{}; });
    const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

    const auto identified = clientContext(true);
    Client client(server.port(), identified.get());
    ASSERT_TRUE(client.handshake());
    client.send(request);
    EXPECT_EQ(client.readToEnd(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");

    const auto anonymous = clientContext(false);
    Client stranger(server.port(), anonymous.get());
    // Under TLS 1.3 the client learns of the refusal only when it reads.
    stranger.handshake();
    stranger.send(request);
    EXPECT_EQ(stranger.readToEnd(), "");

    EXPECT_TRUE(eventually([&] { return server.handshakeFailures() == 1; }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].clientCertificateSubject, "/CN=Pallad Test Client");
}

TEST(LoopbackHttpServer, StoppingEndsStallsDelaysAndIdleConnections) {
    auto server = std::make_unique<LoopbackHttpServer>(ServerOptions{}, [](const ReceivedRequest& request) {
        ServerResponse response;
        response.body = "abcdef";
        if (request.target == "/stall") {
            response.stallAfterBodyBytes = 3;
        } else {
            response.delayBeforeHead = 600;
        }
        return response;
    });
    EXPECT_EQ(server->url("/a"), "http://localhost:" + std::to_string(server->port()) + "/a");
    Client stalled(server->port());
    Client delayed(server->port());
    Client idle(server->port());
    stalled.send("GET /stall HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(stalled.readThrough("abc"), "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabc");
    delayed.send("GET /delay HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return server->requests().size() == 2; }));

    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(stalled.readToEnd(), "");
    EXPECT_EQ(delayed.readToEnd(), "");
    EXPECT_EQ(idle.readToEnd(), "");
}

// The verification error for `leaf` under the test root, with the
// intermediate offered as untrusted, for `purpose` and `host`.
int verificationError(const TestCertificate& leaf, int purpose, const char* host) {
    const std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE_free>> store(X509_STORE_new());
    const std::unique_ptr<X509_STORE_CTX, OpenSslFree<X509_STORE_CTX_free>> context(X509_STORE_CTX_new());
    const auto root = readCertificates(pki().root().certificatePem);
    const auto certificate = readCertificates(leaf.certificatePem);
    const auto intermediate = readCertificates(pki().intermediate().certificatePem);
    const CertificateStackPtr untrusted(sk_X509_new_null());
    checkOpenSsl(X509_add_cert(untrusted.get(), intermediate.at(0).get(), X509_ADD_FLAG_UP_REF) == 1 &&
                     X509_STORE_add_cert(store.get(), root.at(0).get()) == 1 &&
                     X509_STORE_CTX_init(context.get(), store.get(), certificate.at(0).get(), untrusted.get()) == 1 &&
                     X509_STORE_CTX_set_purpose(context.get(), purpose) == 1 &&
                     (!host || X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(context.get()), host, 0) == 1),
                 "verification setup");
    X509_verify_cert(context.get());
    ERR_clear_error();
    return X509_STORE_CTX_get_error(context.get());
}

TEST(TestPki, CertificatesVerifyAsTheirNamesSay) {
    EXPECT_EQ(verificationError(pki().localhostLeaf(), X509_PURPOSE_SSL_SERVER, "localhost"), X509_V_OK);
    EXPECT_EQ(verificationError(pki().otherHostLeaf(), X509_PURPOSE_SSL_SERVER, "other.invalid"), X509_V_OK);
    EXPECT_EQ(verificationError(pki().otherHostLeaf(), X509_PURPOSE_SSL_SERVER, "localhost"),
              X509_V_ERR_HOSTNAME_MISMATCH);
    EXPECT_EQ(verificationError(pki().expiredLeaf(), X509_PURPOSE_SSL_SERVER, "localhost"),
              X509_V_ERR_CERT_HAS_EXPIRED);
    EXPECT_EQ(verificationError(pki().selfSignedLeaf(), X509_PURPOSE_SSL_SERVER, "localhost"),
              X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    EXPECT_EQ(verificationError(pki().client(), X509_PURPOSE_SSL_CLIENT, nullptr), X509_V_OK);
    EXPECT_EQ(verificationError(pki().client(), X509_PURPOSE_SSL_SERVER, nullptr), X509_V_ERR_INVALID_PURPOSE);
}

TEST(TestPki, ClientPkcs12OpensWithItsPassphraseOnly) {
    const auto der = pki().clientPkcs12("pw");
    const auto contents = openPkcs12(der, "pw");
    ASSERT_TRUE(contents);
    EXPECT_EQ(subjectLine(contents->certificate.get()), "/CN=Pallad Test Client");
    EXPECT_EQ(X509_check_private_key(contents->certificate.get(), contents->key.get()), 1);
    ASSERT_EQ(sk_X509_num(contents->extra.get()), 1);
    EXPECT_EQ(subjectLine(sk_X509_value(contents->extra.get(), 0)), "/CN=Pallad Test Intermediate");
    EXPECT_FALSE(openPkcs12(der, "not pw"));
}

}  // namespace
}  // namespace pallad::test
