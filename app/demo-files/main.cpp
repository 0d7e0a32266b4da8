// pallad-demo-files FOLDER URL_FILE
//
// Serves the files of FOLDER over plain HTTP on loopback, for the demo
// application to download: writes the server's address ("http://localhost:
// <port>/") to URL_FILE and serves until it is ended by a signal.

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/Files.h"
#include "demo-support/EndingSignals.h"
#include "base/MimeTypes.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace pallad;

// Only plain file names directly in the folder are served.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

test::ServerResponse serve(const std::filesystem::path& folder, const test::ReceivedRequest& request) {
    test::ServerResponse response;
    const std::string name = request.target.substr(1, request.target.find('?') - 1);
    const auto content = isPlainName(name) ? readFile(folder / name) : std::nullopt;
    if (!content) {
        response.status = 404;
        response.reason = "Not Found";
        return response;
    }
    response.headers = {{"Content-Type", mimeTypeForExtension(pathExtension(name)).value_or("application/octet-stream")}};
    response.body = *content;
    return response;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pallad-demo-files FOLDER URL_FILE\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const pallad::demo::EndingSignals ending;

    test::LoopbackHttpServer server({}, [&](const test::ReceivedRequest& request) { return serve(folder, request); });
    if (auto error = writeFileAtomically(argv[2], server.url())) {
        std::fprintf(stderr, "pallad-demo-files: %s\n", error->c_str());
        return 1;
    }
    ending.wait();
    return 0;
}
