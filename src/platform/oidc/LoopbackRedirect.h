#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>

namespace pallad::platform::oidc {

// The address a provider sends the browser back to (RFC 8252, section 7.3):
// http on 127.0.0.1 with a port the system picks, taking one request for its
// path that belongs to the sign-in and answering it with a fixed page that
// never shows what the request carried. Requests for other paths (404) and
// requests that do not belong (400), which any program on this machine can
// send, do not count. It listens on a thread of its own until that request
// came or it is closed.
class LoopbackRedirect {
public:
    // Nothing, and why, when no port can be had.
    static std::variant<std::unique_ptr<LoopbackRedirect>, std::string> open(std::string path);

    // Stops listening and joins its thread.
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    // "http://127.0.0.1:<port><path>".
    std::string redirectUri() const;

    // Starts listening. Both run on the listening thread with the query of
    // a request for the path (without "?"): `belongs` says whether it is
    // the sign-in's answer, and `received` takes the first that is, before
    // the browser gets its page.
    void start(std::function<bool(const std::string& query)> belongs, std::function<void(std::string query)> received);

    // The page the browser is shown.
    static const char* const kAnswerPage;

private:
    LoopbackRedirect(int listener, int wakeRead, int wakeWrite, std::uint16_t port, std::string path);
    struct Handlers {
        std::function<bool(const std::string&)> belongs;
        std::function<void(std::string)> received;
    };
    void listen(const Handlers& handlers);
    // True when the connection brought the sign-in's answer.
    bool serve(int connection, const Handlers& handlers);

    int listener_;
    int wakeRead_;
    int wakeWrite_;
    std::uint16_t port_;
    std::string path_;
    std::thread thread_;
};

}  // namespace pallad::platform::oidc
