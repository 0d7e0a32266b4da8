#pragma once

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

// A plain HTTP/1.1 server on 127.0.0.1 for streamed answers: each connection
// carries one request, and a handler the test gives writes the answer, head
// and body, as raw bytes at its own pace, on the connection's thread. The
// connection closes when the handler returns, wherever the body has got to.
class LoopbackEventStream {
public:
    struct Request {
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        // The first header of that name, ignoring case.
        std::optional<std::string> header(std::string_view name) const;
    };

    class Connection {
    public:
        explicit Connection(int fd) : fd_(fd) {}
        // False once the client has gone.
        bool send(std::string_view bytes);
        // Waits until the client goes away or the server stops.
        void waitForHangUp();

    private:
        int fd_;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    explicit LoopbackEventStream(Handler handler);
    // Ends every connection (waits and sends fail) and joins the threads.
    ~LoopbackEventStream();
    LoopbackEventStream(const LoopbackEventStream&) = delete;
    LoopbackEventStream& operator=(const LoopbackEventStream&) = delete;

    // "http://127.0.0.1:<port><path>".
    std::string url(std::string_view path = "/events") const;
    // The requests received so far, in arrival order.
    std::vector<Request> requests() const;
    // Handlers that have returned (their connections are closed).
    std::size_t closedConnections() const;

    // The head of an answer without a length: its body ends with the
    // connection.
    static std::string head(int status, std::string_view reason, std::string_view contentType);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread acceptThread_;
};

}  // namespace pallad::test
