// pallad-demo-push TITLE BODY URL_FILE
//
// A push stream (Server-Sent Events over plain HTTP on loopback) for the demo
// application: writes the stream's address to URL_FILE, gives every new
// listener one notification with TITLE and BODY, gives nothing again to one
// that resumes after it, and keeps each stream open until the
// listener leaves or the server is ended by a signal.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "demo-support/EndingSignals.h"
#include "support/LoopbackEventStream.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pallad-demo-push TITLE BODY URL_FILE\n");
        return 2;
    }
    const pallad::demo::EndingSignals ending;

    const std::string message = nlohmann::json{{"id", "demo-1"},
                                               {"title", argv[1]},
                                               {"body", argv[2]},
                                               {"additionalData", {{"from", "pallad-demo-push"}}}}
                                    .dump();
    using Stream = pallad::test::LoopbackEventStream;
    Stream stream([&](const Stream::Request& request, Stream::Connection& connection) {
        if (!connection.send(Stream::head(200, "OK", "text/event-stream"))) return;
        if (request.header("Last-Event-ID") != "1" && !connection.send("id: 1\ndata: " + message + "\n\n")) return;
        connection.waitForHangUp();
    });
    if (auto error = pallad::writeFileAtomically(argv[3], stream.url())) {
        std::fprintf(stderr, "pallad-demo-push: %s\n", error->c_str());
        return 1;
    }
    ending.wait();
    return 0;
}
