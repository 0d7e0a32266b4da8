#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pallad::platform {

// Serves the app's audio and video to its own pages over http on
// 127.0.0.1, since WebKitGTK's media player loads only http(s) and blob
// URLs. The app address "<scheme>://<host><path>" is served at
// "<base>/<scheme>/<host><path>", where the base holds a random secret of
// this run and the port the system picked; a request without the secret, of
// a method other than GET and HEAD, or for a host other than the server's
// own is answered 404. The file comes from `FileLookup`, which asks the
// scheme's own handler, so nothing is served that the scheme would not
// serve. One byte range is answered 206 and read from the file in bounded
// chunks, never whole.
//
// It runs on the main context without blocking it: sockets are
// asynchronous and GIO reads the file in its worker threads, so every
// callback, the lookup included, runs on the main thread. It logs no
// request, so the secret stays out of the log. Dropping it stops it and
// ends every open connection.
class LoopbackMediaServer {
public:
    using FileLookup = std::function<std::optional<std::filesystem::path>(const std::string& appURL)>;

    // Nothing, with a log line, when no port can be had.
    static std::unique_ptr<LoopbackMediaServer> start(FileLookup lookup);
    ~LoopbackMediaServer();
    LoopbackMediaServer(const LoopbackMediaServer&) = delete;
    LoopbackMediaServer& operator=(const LoopbackMediaServer&) = delete;

    // "http://127.0.0.1:<port>/<secret>".
    const std::string& base() const;
    // Body bytes written to connections so far.
    std::uint64_t bodyBytesServed() const;

    struct State;

private:
    explicit LoopbackMediaServer(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace pallad::platform
