#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pallad::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
    std::string method;
    std::string target;  // as sent: "/path?query"
    HeaderList headers;  // in order, names as sent
    std::string body;    // decoded from Content-Length or chunked framing
    std::string head;    // the request line and header block as received, through the blank line
    // The one-line subject ("/CN=...") of the certificate the client
    // presented over TLS, if any.
    std::optional<std::string> clientCertificateSubject;

    // The first header of that name, ignoring case.
    std::optional<std::string> header(std::string_view name) const;
};

// The connection a streamed response writes its body to.
class ResponseStream {
public:
    // False once the client has gone.
    virtual bool send(std::string_view bytes) = 0;
    // Waits until the client goes away or the server stops.
    virtual void waitForHangUp() = 0;

protected:
    ~ResponseStream() = default;
};

struct ServerResponse {
    int status = 200;
    std::string reason = "OK";
    // Sent as given; Content-Length is added unless it or Transfer-Encoding
    // is present (a handler that sets Transfer-Encoding frames the body
    // itself) or the response is streamed.
    HeaderList headers;
    std::string body;  // not sent for HEAD requests
    // When set, sent in place of `body` without being copied: a large body
    // that many responses share.
    std::shared_ptr<const std::string> sharedBody;
    // Seconds to wait before sending anything, as a stalling server does.
    double delayBeforeHead = 0;
    // Send the head and this many body bytes, then stall until the server
    // stops or the client goes away.
    std::optional<std::size_t> stallAfterBodyBytes;
    // When set, writes the body in place of `body`, at its own pace, after
    // the head; the connection ends when it returns, so the body needs no
    // length.
    std::function<void(ResponseStream&)> stream;
};

struct ServerOptions {
    bool tls = false;
    std::string certificateChainPem;  // leaf first, then intermediates
    std::string privateKeyPem;
    // Request and require a client certificate, verified against the
    // certificates in clientCaPem, which are also sent as the acceptable CAs.
    bool requireClientCertificate = false;
    std::string clientCaPem;
};

// A loopback port held by a socket that is bound but never listens, so that
// connections to it are refused for as long as it lives.
class BoundPort {
public:
    BoundPort();
    ~BoundPort();
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// An HTTP/1.1 server (no ALPN) on 127.0.0.1 and an ephemeral port, with a
// thread per connection. Connections stay open for further requests until
// either side says "Connection: close" or a streamed response ends. The
// handler runs on the connection's thread, so concurrently for concurrent
// connections. Clients that fail the TLS handshake or leave mid-exchange only
// end their own connection.
class LoopbackHttpServer {
public:
    using Handler = std::function<ServerResponse(const ReceivedRequest&)>;

    LoopbackHttpServer(ServerOptions options, Handler handler);
    // Ends delays and stalls, shuts every connection down and joins the
    // threads, even while clients hold their connections open.
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const;
    // "https://localhost:<port><path>", or "http://..." without TLS.
    std::string url(std::string_view path = "/") const;
    // The requests received so far, in arrival order (recorded once read,
    // before the handler answers).
    std::vector<ReceivedRequest> requests() const;
    // TLS handshakes that failed, e.g. the client refused the certificate or
    // sent none when one is required.
    std::size_t handshakeFailures() const;
    // Responses with `stallAfterBodyBytes` written up to their stall.
    std::size_t stalledResponses() const;
    // Connections that have ended, whichever side ended them.
    std::size_t closedConnections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread acceptThread_;
};

}  // namespace pallad::test
