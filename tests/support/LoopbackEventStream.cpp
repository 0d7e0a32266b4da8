/*
 * Serves HTTP over a loopback socket with one accepting thread and one thread for each connection.
 * A connection's thread reads the request head, parses it, records the request and runs the
 * handler, then closes the socket. State holds what the threads share, and its mutex guards the
 * requests, the connection list and the count of closed connections. Destruction stops the
 * accepting thread first, so no connection can be added while the others are shut down and joined.
 */
#include "support/LoopbackEventStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <list>
#include <mutex>
#include <system_error>

#include "base/TextCase.h"

namespace pallad::test {
namespace {

constexpr std::size_t kMaxHeadSize = 64 * 1024;

// The request head, through its blank line; nothing when the client left
// first or sent too much.
std::optional<std::string> readHead(int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Checked before each read, so the head can exceed the limit by at most one chunk.
        if (head.size() > kMaxHeadSize) return std::nullopt;
        char chunk[4096];
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return std::nullopt;
        head.append(chunk, static_cast<std::size_t>(received));
    }
    return head;
}

// Expects a head that ends in a blank line, as readHead returns it. From "GET /events HTTP/1.1" it
// keeps "/events"; a request line without two spaces or a header line without a colon refuses the
// whole head.
std::optional<LoopbackEventStream::Request> parseHead(std::string_view head) {
    LoopbackEventStream::Request request;
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return std::nullopt;
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    head.remove_prefix(lineEnd + 2);
    // An empty line, found at position 0, ends the headers.
    for (auto end = head.find("\r\n"); end != 0 && end != std::string_view::npos; end = head.find("\r\n")) {
        const std::string_view line = head.substr(0, end);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        request.headers.emplace_back(line.substr(0, colon), trimmedBlanks(line.substr(colon + 1)));
        head.remove_prefix(end + 2);
    }
    return request;
}

}  // namespace

std::optional<std::string> LoopbackEventStream::Request::header(std::string_view name) const {
    return fieldNamed(headers, name);
}

bool LoopbackEventStream::Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default would end the test process. The call may take only part of the bytes,
        // so the loop sends the rest.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void LoopbackEventStream::Connection::waitForHangUp() {
    // POLLRDHUP also reports a client that closed only its sending side. The wait has no timeout
    // and starts over when a signal interrupts it.
    pollfd watched{fd_, POLLRDHUP, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

struct LoopbackEventStream::State {
    struct Served {
        int fd;  // -1 once the connection has closed
        std::thread thread;
    };

    explicit State(Handler serverHandler) : handler(std::move(serverHandler)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) throw std::system_error(errno, std::generic_category(), "socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left at 0, so the system picks a free one and getsockname reads it back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, SOMAXCONN) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(listener);
            throw std::system_error(error, std::generic_category(), "loopback socket");
        }
        port = ntohs(address.sin_port);
    }
    ~State() { ::close(listener); }

    void acceptConnections() {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
            // Stopping shuts the listener down, which fails the accept.
            if (fd < 0) return;
            const int noDelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            std::lock_guard lock(mutex);
            Served& served = connections.emplace_back(Served{fd, {}});
            served.thread = std::thread([this, &served] { serve(served); });
        }
    }

    void serve(Served& served) {
        if (const auto head = readHead(served.fd)) {
            if (const auto request = parseHead(*head)) {
                {
                    // Held only while the request is recorded, so that handlers run side by side
                    // and requests() can be read while one is still streaming.
                    std::lock_guard lock(mutex);
                    requests.push_back(*request);
                }
                Connection connection(served.fd);
                handler(*request, connection);
            }
        }
        // Closed under the lock so that stopping never shuts down a reused fd.
        std::lock_guard lock(mutex);
        ::close(served.fd);
        served.fd = -1;
        // Connections whose head was refused are counted as well.
        ++closed;
    }

    const Handler handler;
    int listener = -1;
    std::uint16_t port = 0;
    mutable std::mutex mutex;
    std::vector<Request> requests;
    std::list<Served> connections;  // stable addresses for their threads
    std::size_t closed = 0;
};

LoopbackEventStream::LoopbackEventStream(Handler handler) : state_(std::make_unique<State>(std::move(handler))) {
    acceptThread_ = std::thread([state = state_.get()] { state->acceptConnections(); });
}

LoopbackEventStream::~LoopbackEventStream() {
    ::shutdown(state_->listener, SHUT_RDWR);
    acceptThread_.join();
    std::list<State::Served> connections;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& served : state_->connections) {
            if (served.fd >= 0) ::shutdown(served.fd, SHUT_RDWR);
        }
        // Moving the list nodes keeps the addresses that the threads hold. The joins come after
        // the lock is released, since each thread needs it to close its socket.
        connections.splice(connections.end(), state_->connections);
    }
    for (auto& served : connections) served.thread.join();
}

std::string LoopbackEventStream::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::vector<LoopbackEventStream::Request> LoopbackEventStream::requests() const {
    // The copy is made under the lock, as connection threads may be adding requests.
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t LoopbackEventStream::closedConnections() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

std::string LoopbackEventStream::head(int status, std::string_view reason, std::string_view contentType) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    // An empty content type leaves the header out.
    if (!contentType.empty()) head += "Content-Type: " + std::string(contentType) + "\r\n";
    return head + "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
}

}  // namespace pallad::test
