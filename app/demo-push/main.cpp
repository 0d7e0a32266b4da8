// pallad-demo-push TITLE BODY URL_FILE
//
// A push stream (Server-Sent Events over plain HTTP on loopback) for the demo
// application: writes the stream's address to URL_FILE, gives every new
// listener one notification with TITLE and BODY, gives nothing again to one
// that resumes after it, and keeps each stream open until the listener
// leaves or the server is ended by a signal. The message's id is new with
// every start of the server, so each demo run receives it once.

#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "demo-support/EndingSignals.h"
#include "support/LoopbackHttpServer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pallad-demo-push TITLE BODY URL_FILE\n");
        return 2;
    }
    const pallad::demo::EndingSignals ending;

    const std::string eventId = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::string message = nlohmann::json{{"id", "demo-" + eventId},
                                               {"title", argv[1]},
                                               {"body", argv[2]},
                                               {"additionalData", {{"from", "pallad-demo-push"}}}}
                                    .dump();
    namespace test = pallad::test;
    test::LoopbackHttpServer server({}, [&](const test::ReceivedRequest& request) {
        test::ServerResponse response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.stream = [&, resumed = request.header("Last-Event-ID") == eventId](test::ResponseStream& stream) {
            if (resumed || stream.send("id: " + eventId + "\ndata: " + message + "\n\n")) stream.waitForHangUp();
        };
        return response;
    });
    if (auto error = pallad::writeFileAtomically(argv[3], server.url())) {
        std::fprintf(stderr, "pallad-demo-push: %s\n", error->c_str());
        return 1;
    }
    ending.wait();
    return 0;
}
