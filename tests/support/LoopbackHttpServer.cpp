#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <list>
#include <mutex>
#include <system_error>

#include "base/TextCase.h"
#include "support/OpenSsl.h"

namespace pallad::test {
namespace {

// Requests with a longer head end the connection.
constexpr std::size_t kMaxHeadSize = 64 * 1024;

// Whether the comma-separated header value lists `token`, as in
// "Connection: keep-alive, close".
bool headerHasToken(const HeaderList& headers, std::string_view name, std::string_view token) {
    const auto value = fieldNamed(headers, name);
    if (!value) return false;
    std::string_view rest = *value;
    while (!rest.empty()) {
        const auto comma = std::min(rest.find(','), rest.size());
        if (equalsIgnoringCase(trimmedBlanks(rest.substr(0, comma)), token)) return true;
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return false;
}

// An accepted socket, through TLS when the server has it.
class Channel final : public ResponseStream {
public:
    Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    // Some bytes into `data`; 0 at the end of the stream or on an error.
    std::size_t read(char* data, std::size_t size) {
        if (ssl_) return static_cast<std::size_t>(std::max(SSL_read(ssl_, data, static_cast<int>(size)), 0));
        ssize_t received;
        do received = ::recv(fd_, data, size, 0);
        while (received < 0 && errno == EINTR);
        return static_cast<std::size_t>(std::max<ssize_t>(received, 0));
    }

    bool send(std::string_view data) override {
        while (!data.empty()) {
            const auto sent = ssl_ ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                                   : ::send(fd_, data.data(), data.size(), 0);
            if (sent < 0 && !ssl_ && errno == EINTR) continue;
            if (sent <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Waits until the client goes away or the server shuts the socket down,
    // or at most `seconds`; true if the connection ended.
    bool waitForHangUp(std::optional<double> seconds) const {
        pollfd watched{fd_, POLLRDHUP, 0};
        const int timeout = seconds ? static_cast<int>(*seconds * 1000) : -1;
        int ready;
        do ready = ::poll(&watched, 1, timeout);
        while (ready < 0 && errno == EINTR);
        return ready != 0;
    }

    void waitForHangUp() override { waitForHangUp(std::nullopt); }

private:
    int fd_;
    SSL* ssl_;
};

// Buffered reads of a request's framing from a channel. Bytes past one
// request stay for the next.
class RequestReader {
public:
    explicit RequestReader(Channel& channel) : channel_(channel) {}

    // Everything up to and including `terminator`.
    std::optional<std::string> readThrough(std::string_view terminator) {
        std::size_t searched = 0;
        for (;;) {
            const auto found = buffer_.find(terminator, searched);
            if (found != std::string::npos) return take(found + terminator.size());
            if (buffer_.size() > kMaxHeadSize) return std::nullopt;
            searched = buffer_.size() - std::min(buffer_.size(), terminator.size() - 1);
            if (!fill()) return std::nullopt;
        }
    }

    std::optional<std::string> readExactly(std::size_t size) {
        while (buffer_.size() < size) {
            if (!fill()) return std::nullopt;
        }
        return take(size);
    }

private:
    bool fill() {
        char chunk[16 * 1024];
        const auto received = channel_.read(chunk, sizeof chunk);
        buffer_.append(chunk, received);
        return received > 0;
    }

    std::string take(std::size_t size) {
        std::string taken = buffer_.substr(0, size);
        buffer_.erase(0, size);
        return taken;
    }

    Channel& channel_;
    std::string buffer_;
};

// The request line and headers of `head`, which ends with the blank line.
std::optional<ReceivedRequest> parseHead(std::string head) {
    ReceivedRequest request;
    std::string_view rest = head;
    const auto lineEnd = rest.find("\r\n");
    const std::string_view requestLine = rest.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);

    rest.remove_prefix(lineEnd + 2);
    for (auto end = rest.find("\r\n"); end != 0; end = rest.find("\r\n")) {
        const std::string_view line = rest.substr(0, end);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        request.headers.emplace_back(line.substr(0, colon), trimmedBlanks(line.substr(colon + 1)));
        rest.remove_prefix(end + 2);
    }
    request.head = std::move(head);
    return request;
}

std::optional<std::size_t> parseSize(std::string_view text, int base) {
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size, base);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return size;
}

std::optional<std::string> readChunkedBody(RequestReader& reader) {
    std::string body;
    for (;;) {
        const auto sizeLine = reader.readThrough("\r\n");
        if (!sizeLine) return std::nullopt;
        // Chunk extensions after ';' carry nothing for the body.
        const auto size = parseSize(trimmedBlanks(sizeLine->substr(0, sizeLine->find_first_of(";\r"))), 16);
        if (!size) return std::nullopt;
        if (*size == 0) break;
        const auto chunk = reader.readExactly(*size + 2);
        if (!chunk) return std::nullopt;
        body.append(*chunk, 0, *size);
    }
    // Trailer fields, up to the blank line that ends the message.
    for (;;) {
        const auto line = reader.readThrough("\r\n");
        if (!line) return std::nullopt;
        if (*line == "\r\n") return body;
    }
}

std::optional<std::string> readBody(RequestReader& reader, const ReceivedRequest& request) {
    if (headerHasToken(request.headers, "Transfer-Encoding", "chunked")) return readChunkedBody(reader);
    const auto length = request.header("Content-Length");
    if (!length) return std::string();
    const auto size = parseSize(*length, 10);
    if (!size) return std::nullopt;
    return reader.readExactly(*size);
}

std::string_view bodyOf(const ServerResponse& response) {
    return response.sharedBody ? std::string_view(*response.sharedBody) : std::string_view(response.body);
}

std::string responseHead(const ServerResponse& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (!response.stream && !fieldNamed(response.headers, "Content-Length") &&
        !fieldNamed(response.headers, "Transfer-Encoding")) {
        head += "Content-Length: " + std::to_string(bodyOf(response).size()) + "\r\n";
    }
    return head + "\r\n";
}

// Sends the response, with its delay, stall or stream; false when the
// connection has ended, as it has after a stream.
// Counts in `stalled` each response that has been written up to its stall.
bool respond(Channel& channel, const ServerResponse& response, bool sendBody, std::atomic<std::size_t>& stalled) {
    if (response.delayBeforeHead > 0 && channel.waitForHangUp(response.delayBeforeHead)) return false;
    if (response.stream) {
        if (channel.send(responseHead(response)) && sendBody) response.stream(channel);
        return false;
    }
    std::string_view body = sendBody ? bodyOf(response) : std::string_view();
    if (response.stallAfterBodyBytes) body = body.substr(0, *response.stallAfterBodyBytes);
    if (response.sharedBody) {
        if (!channel.send(responseHead(response)) || !channel.send(body)) return false;
    } else if (!channel.send(responseHead(response) + std::string(body))) {
        // One write: no pause between the head and the body for the client
        // to observe.
        return false;
    }
    if (response.stallAfterBodyBytes) {
        ++stalled;
        channel.waitForHangUp();
        return false;
    }
    return true;
}

SslContextPtr makeServerContext(const ServerOptions& options) {
    SslContextPtr context(SSL_CTX_new(TLS_server_method()));
    checkOpenSsl(context != nullptr, "SSL_CTX_new");
    const auto chain = readCertificates(options.certificateChainPem);
    checkOpenSsl(!chain.empty() && SSL_CTX_use_certificate(context.get(), chain.front().get()) == 1,
                 "server certificate");
    for (std::size_t i = 1; i < chain.size(); ++i) {
        checkOpenSsl(SSL_CTX_add1_chain_cert(context.get(), chain[i].get()) == 1, "server chain");
    }
    const KeyPtr key = readPrivateKey(options.privateKeyPem);
    checkOpenSsl(SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1 && SSL_CTX_check_private_key(context.get()) == 1,
                 "server private key");

    if (options.requireClientCertificate) {
        // The context's store starts empty: only these authorities verify.
        X509_STORE* store = SSL_CTX_get_cert_store(context.get());
        const auto authorities = readCertificates(options.clientCaPem);
        checkOpenSsl(!authorities.empty(), "client CA");
        for (const auto& authority : authorities) {
            checkOpenSsl(X509_STORE_add_cert(store, authority.get()) == 1 &&
                             SSL_CTX_add_client_CA(context.get(), authority.get()) == 1,
                         "client CA");
        }
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return context;
}

struct Listener {
    int fd;
    std::uint16_t port;
};

// A TCP socket bound to 127.0.0.1 and an ephemeral port, listening or not.
Listener bindOnLoopback(bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd, SOMAXCONN) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "loopback socket");
    }
    return {fd, ntohs(address.sin_port)};
}

}  // namespace

BoundPort::BoundPort() {
    const Listener bound = bindOnLoopback(false);
    fd_ = bound.fd;
    port_ = bound.port;
}

BoundPort::~BoundPort() { ::close(fd_); }

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    return fieldNamed(headers, name);
}

struct LoopbackHttpServer::State {
    struct Connection {
        int fd;  // -1 once the connection has ended
        std::thread thread;
    };

    State(const ServerOptions& options, Handler serverHandler)
        : tls(options.tls ? makeServerContext(options) : nullptr),
          handler(std::move(serverHandler)),
          listener(bindOnLoopback(true)) {}
    ~State() { ::close(listener.fd); }

    void acceptConnections();
    void serve(Connection& connection);
    // Reads one request and answers it; false when the connection should end.
    bool exchange(Channel& channel, RequestReader& reader, const std::optional<std::string>& clientSubject);

    const SslContextPtr tls;
    const Handler handler;
    const Listener listener;
    std::atomic<std::size_t> handshakeFailures{0};
    std::atomic<std::size_t> stalledResponses{0};
    std::atomic<std::size_t> closedConnections{0};

    mutable std::mutex mutex;
    std::vector<ReceivedRequest> requests;
    std::list<Connection> connections;  // stable addresses for their threads
};

void LoopbackHttpServer::State::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
        // Stopping shuts the listener down, which fails the accept.
        if (fd < 0) return;
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

        std::lock_guard lock(mutex);
        std::erase_if(connections, [](Connection& connection) {
            if (connection.fd >= 0) return false;
            connection.thread.join();
            return true;
        });
        Connection& connection = connections.emplace_back(Connection{fd, {}});
        connection.thread = std::thread([this, &connection] { serve(connection); });
    }
}

void LoopbackHttpServer::State::serve(Connection& connection) {
    SslPtr ssl;
    std::optional<std::string> clientSubject;
    if (tls) {
        ssl.reset(SSL_new(tls.get()));
        if (!ssl || SSL_set_fd(ssl.get(), connection.fd) != 1 || SSL_accept(ssl.get()) != 1) {
            ++handshakeFailures;
            ssl.reset();
        } else if (const X509* certificate = SSL_get0_peer_certificate(ssl.get())) {
            clientSubject = subjectLine(certificate);
        }
    }
    if (!tls || ssl) {
        Channel channel(connection.fd, ssl.get());
        RequestReader reader(channel);
        while (exchange(channel, reader, clientSubject)) {
        }
        if (ssl) SSL_shutdown(ssl.get());
    }
    // Closed under the lock so that stopping never shuts down a reused fd.
    std::lock_guard lock(mutex);
    ::close(connection.fd);
    connection.fd = -1;
    ++closedConnections;
}

bool LoopbackHttpServer::State::exchange(Channel& channel, RequestReader& reader,
                                         const std::optional<std::string>& clientSubject) {
    auto head = reader.readThrough("\r\n\r\n");
    if (!head) return false;
    auto request = parseHead(std::move(*head));
    if (!request) return false;
    request->clientCertificateSubject = clientSubject;

    const auto expect = request->header("Expect");
    if (expect && equalsIgnoringCase(*expect, "100-continue") && !channel.send("HTTP/1.1 100 Continue\r\n\r\n")) {
        return false;
    }
    auto body = readBody(reader, *request);
    if (!body) return false;
    request->body = std::move(*body);
    {
        std::lock_guard lock(mutex);
        requests.push_back(*request);
    }

    const ServerResponse response = handler(*request);
    return respond(channel, response, request->method != "HEAD", stalledResponses) &&
           !headerHasToken(request->headers, "Connection", "close") &&
           !headerHasToken(response.headers, "Connection", "close");
}

LoopbackHttpServer::LoopbackHttpServer(ServerOptions options, Handler handler)
    : state_(std::make_unique<State>(options, std::move(handler))) {
    // A write to a client that has gone away must fail, not end the test
    // program; OpenSSL writes with write(2), so MSG_NOSIGNAL cannot do it.
    static std::once_flag ignoreSigpipe;
    std::call_once(ignoreSigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    acceptThread_ = std::thread([state = state_.get()] { state->acceptConnections(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    ::shutdown(state_->listener.fd, SHUT_RDWR);
    acceptThread_.join();

    // Shutting the sockets down ends blocked reads and writes, delays and
    // stalls; the threads then close their own sockets.
    std::list<State::Connection> connections;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& connection : state_->connections) {
            if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
        }
        connections.splice(connections.end(), state_->connections);
    }
    for (auto& connection : connections) connection.thread.join();
}

std::uint16_t LoopbackHttpServer::port() const {
    return state_->listener.port;
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return std::string(state_->tls ? "https" : "http") + "://localhost:" + std::to_string(state_->listener.port) +
           std::string(path);
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t LoopbackHttpServer::handshakeFailures() const {
    return state_->handshakeFailures;
}

std::size_t LoopbackHttpServer::stalledResponses() const {
    return state_->stalledResponses;
}

std::size_t LoopbackHttpServer::closedConnections() const {
    return state_->closedConnections;
}

}  // namespace pallad::test
