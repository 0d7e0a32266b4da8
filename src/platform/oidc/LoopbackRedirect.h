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
// path and answering it with a fixed page that never shows what the request
// carried. Requests for other paths get 404 and do not count. It listens on
// a thread of its own until that request came or it is closed.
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

    // Starts listening. `received` runs once, on the listening thread, with
    // the query of the request (without "?"), before the browser gets its
    // page.
    void start(std::function<void(std::string query)> received);

    // The page the browser is shown.
    static const char* const kAnswerPage;

private:
    LoopbackRedirect(int listener, int wakeRead, int wakeWrite, std::uint16_t port, std::string path);
    void listen(const std::function<void(std::string)>& received);
    // True when the connection brought the request for the path.
    bool serve(int connection, const std::function<void(std::string)>& received);

    int listener_;
    int wakeRead_;
    int wakeWrite_;
    std::uint16_t port_;
    std::string path_;
    std::thread thread_;
};

}  // namespace pallad::platform::oidc
