/*
 * Waits on a local TCP port for the browser to bring back the result of a sign-in. The port is
 * bound and listening as soon as the object exists, so its address can be handed out before the
 * thread is started. That thread takes connections one at a time, until one carries the awaited
 * answer or the destructor writes to the wake pipe. The byte in the pipe is not read by anyone, so
 * the pipe stays readable and stops the wait for a connection as well as the wait for a request's
 * head.
 */
#include "platform/oidc/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/CBoundary.h"

namespace pallad::platform::oidc {

namespace {

// A request head larger than this is not a browser coming back.
constexpr std::size_t kLongestHead = 16 * 1024;
// How long one connection may take to send its whole head.
constexpr auto kHeadTimeout = std::chrono::seconds(5);
// How long to wait before accepting again when the process is out of file
// descriptors.
constexpr int kAcceptBackoffMs = 100;

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// The request's head, or nothing when the peer stalled, left or sent too
// much.
std::optional<std::string> readHead(int connection, int wake) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole head, so a peer sending a byte now and then does not gain time
    // with each.
    const auto deadline = Clock::now() + kHeadTimeout;
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Tested before each read, so a head can outgrow the limit by one buffer: at most 16384 +
        // 2048 = 18432 bytes.
        if (head.size() > kLongestHead) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // Past this line the connection is what woke poll(), so the recv() below does not block
        // although the socket is a blocking one.
        if (ready <= 0 || fds[1].revents) return std::nullopt;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

void answer(int connection, int status, const char* reason, std::string_view body) {
    const std::string response = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
        "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n{}",
        status, reason, body.size(), body);
    // send() rather than write(): a browser that went away must not raise
    // SIGPIPE in the application.
    for (std::size_t sent = 0; sent < response.size();) {
        const ssize_t n = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The rest is dropped without a report, as the result of the sign-in does not depend on
        // the page being seen.
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

constexpr const char* kNotThisSignIn =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
    "<body><p>This answer does not belong to the app's sign-in.</p></body></html>\n";

}  // namespace

const char* const LoopbackRedirect::kAnswerPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
    "<body><p>The sign-in has reached the app. You can close this window.</p></body></html>\n";

std::variant<std::unique_ptr<LoopbackRedirect>, std::string> LoopbackRedirect::open(std::string path) {
    // Non-blocking, so that a connection gone between poll() and accept()
    // cannot hold the thread where the wake pipe does not reach it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return fmt::format("cannot open a socket: {}", std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname() below then overwrites the address with the port
    // it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The text is made before close(), which may change errno.
        const std::string reason = fmt::format("cannot listen on 127.0.0.1: {}", std::strerror(errno));
        ::close(listener);
        return reason;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        const std::string reason = fmt::format("cannot make a pipe: {}", std::strerror(errno));
        ::close(listener);
        return reason;
    }
    return std::unique_ptr<LoopbackRedirect>(
        new LoopbackRedirect(listener, wake[0], wake[1], ntohs(address.sin_port), std::move(path)));
}

LoopbackRedirect::LoopbackRedirect(int listener, int wakeRead, int wakeWrite, std::uint16_t port, std::string path)
    : listener_(listener), wakeRead_(wakeRead), wakeWrite_(wakeWrite), port_(port), path_(std::move(path)) {}

// The order matters: wake the thread, wait for it, and only then close the descriptors it polls.
// This must not run on the listening thread itself, for instance from within a handler, because a
// thread cannot join itself.
LoopbackRedirect::~LoopbackRedirect() {
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &stop, 1);
        thread_.join();
    }
    closeQuietly(listener_);
    closeQuietly(wakeRead_);
    closeQuietly(wakeWrite_);
}

std::string LoopbackRedirect::redirectUri() const { return fmt::format("http://127.0.0.1:{}{}", port_, path_); }

// To be called once at most: assigning to a std::thread that is still joinable ends the program.
// The handlers move into the thread's function and live as long as it does.
void LoopbackRedirect::start(std::function<bool(const std::string&)> belongs,
                             std::function<void(std::string)> received) {
    thread_ = std::thread([this, handlers = Handlers{std::move(belongs), std::move(received)}] {
        guardCallback("sign-in redirect listener", [&] { listen(handlers); });
    });
}

void LoopbackRedirect::listen(const Handlers& handlers) {
    int wait = -1;
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) return;
        // Looked at before accepting, so closing wins over a connection that is already waiting.
        if (ready > 0 && fds[1].revents) return;
        wait = -1;
        // Also reached when a signal cut poll() short and perhaps nobody is waiting. The listener
        // is non-blocking, so the call then fails at once and the loop polls again.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) wait = kAcceptBackoffMs;
            continue;
        }
        const bool done = serve(connection, handlers);
        ::close(connection);
        if (done) return;
    }
}

// False keeps the listener going, so a stalled peer, a stray request or a foreign answer costs
// only its own connection.
bool LoopbackRedirect::serve(int connection, const Handlers& handlers) {
    const auto head = readHead(connection, wakeRead_);
    if (!head) return false;
    // "GET <target> HTTP/1.1"
    const auto lineEnd = head->find("\r\n");
    const std::string_view line = std::string_view(*head).substr(0, lineEnd);
    const auto firstBlank = line.find(' ');
    const auto secondBlank = firstBlank == std::string_view::npos ? firstBlank : line.find(' ', firstBlank + 1);
    if (secondBlank == std::string_view::npos || line.substr(0, firstBlank) != "GET") {
        answer(connection, 404, "Not Found", "");
        return false;
    }
    // For "GET /cb?code=x HTTP/1.1" the target is "/cb?code=x", which is split into the path "/cb"
    // and the query "code=x".
    const auto target = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    const auto question = target.find('?');
    if (target.substr(0, question) != path_) {
        answer(connection, 404, "Not Found", "");
        return false;
    }
    // A request for the path without a "?" is still put to belongs(), with an empty query.
    std::string query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    if (!handlers.belongs(query)) {
        answer(connection, 400, "Bad Request", kNotThisSignIn);
        return false;
    }
    // Handed over before the page is sent, so a browser that has already gone does not lose the
    // answer.
    handlers.received(std::move(query));
    answer(connection, 200, "OK", kAnswerPage);
    return true;
}

}  // namespace pallad::platform::oidc
