/*
 * Runs the plugin's uploads and downloads against loopback servers and checks both ends: what the
 * server received and what the page is told. HttpFileTransfer puts a data home and a file plugin
 * in place before each test and, when it ends, lets the transfers settle and expects the activity
 * counter at zero. Tests go through upload() and download(), which hand back the answer, or
 * through send() where the transfer must still be running while the test acts. partsOf() takes a
 * received multipart body apart again, while contentOf() and namesIn() look at what a download
 * left on disk.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "HttpPluginFixture.h"
#include "NetworkActivityCounter.h"
#include "PLDFile.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDViewController.h"
#include "base/URL.h"
#include "support/NamedPipe.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

namespace fs = std::filesystem;

struct ReceivedPart {
    std::string headers;
    std::string bytes;
};

// The parts of a multipart body under the boundary its Content-Type names.
std::vector<ReceivedPart> partsOf(const ReceivedRequest& request) {
    const std::string type = request.header("Content-Type").value_or("");
    const std::string marker = "boundary=";
    const auto at = type.find(marker);
    if (at == std::string::npos) return {};
    const std::string delimiter = "--" + type.substr(at + marker.size());
    std::vector<ReceivedPart> parts;
    std::size_t position = request.body.find(delimiter);
    // On each pass `position` is at the start of a delimiter. What follows it is either "--",
    // which closes the body, or a line break of two bytes before the part's headers.
    while (position != std::string::npos) {
        position += delimiter.size();
        if (request.body.compare(position, 2, "--") == 0) break;
        const std::size_t headersStart = position + 2;
        const std::size_t headersEnd = request.body.find("\r\n\r\n", headersStart);
        // When no blank line was found, headersEnd is npos and this search gives npos too, so one
        // check after both is enough. A part cut short makes the whole result empty, which the
        // tests notice by the number of parts.
        const std::size_t next = request.body.find("\r\n" + delimiter, headersEnd);
        if (headersEnd == std::string::npos || next == std::string::npos) return {};
        // The blank line takes four bytes: with headersEnd at 40 and next at 60 the part's bytes
        // run from 44 and are 60 - 40 - 4 = 16 long.
        parts.push_back({request.body.substr(headersStart, headersEnd - headersStart),
                         request.body.substr(headersEnd + 4, next - headersEnd - 4)});
        // `next` is at the line break before the delimiter; two bytes on, the loop finds its
        // delimiter again.
        position = next + 2;
    }
    return parts;
}

ServerResponse answer(int status, std::string body, HeaderList headers = {}) {
    ServerResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

// Waits up to ten seconds for `condition`, which transfers on other threads
// bring about; whether it came.
bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked once more, for a condition that came true during the last sleep. It can therefore run
    // again after it has already held, and must bear being repeated.
    return condition();
}

// A file that cannot be opened reads as an empty string, so a test that expects an empty file has
// to check separately that it exists.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uploads and downloads through the plugin, with the file plugin over a data
// home of the test's own, registered under a feature name of the
// application's choosing: downloads find it by its class.
class HttpFileTransfer : public HttpPluginTest {
protected:
    HttpFileTransfer() {
        // The data home is made current first, so that it is in place when the file plugin
        // initializes.
        PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path()));
        files->setViewController(controller);
        files->setCommandDelegate(delegate);
        files->pluginInitialize();
        delegate->plugins["Storage"] = files;
    }
    ~HttpFileTransfer() override {
        // Transfers must have ended before the counter is read, or a running one would be counted.
        // The data home is reset here in the body, while `home` still exists: members are
        // destroyed only after it.
        settle();
        EXPECT_EQ(NetworkActivityCounter::shared().activityCount(), 0);
        PLDAppDataHome::setCurrent(std::nullopt);
    }

    fs::path documents() const { return PLDAppDataHome::current()->documents(); }
    fs::path write(const std::string& name, const std::string& content) const {
        const fs::path path = scratch.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string fileURL(const fs::path& path) { return URL::fileURL(path).absoluteString(); }

    // The URLs and names go through as they are given, so a test can also pass lists of different
    // lengths or values that are not lists. Names belong to files by position.
    PLDPluginResult upload(const std::string& url, const Json& fileURLs, const Json& names) {
        return call("uploadFiles", Json::array({url, Json::object(), fileURLs, names, 0, 10, true, "text", "up"}));
    }
    // The arguments are those of an upload without the names and the response type: a downloaded
    // body goes to a file, so there is nothing to decode for the page.
    PLDPluginResult download(const std::string& url, const std::string& destination) {
        return call("downloadFile", Json::array({url, Json::object(), destination, 0, 10, true, "down"}));
    }
    // The files left in a folder, temporary ones included.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        // A folder that does not exist gives an empty list, not an exception. That lets a test
        // poll a folder the download has yet to make.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
        return names;
    }
    // The pin is the certificate's DER bytes in www/certificates. The caller owns the bundle and
    // its scope decides how long it lasts.
    std::unique_ptr<TempBundle> bundlePinning(const TestCertificate& pinned) {
        return std::make_unique<TempBundle>(std::map<std::string, std::string>{
            {"www/index.html", ""}, {"www/certificates/pin.cer", std::string(pinned.der.begin(), pinned.der.end())}});
    }

    // Declared ahead of the controller and the file plugin, so it is built before the
    // constructor's body opens it and destroyed after both of them.
    TempDir home;
    TempDir scratch;
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    std::shared_ptr<PLDFile> files = std::make_shared<PLDFile>();
    const TestPki& pki = TestPki::shared();
};

TEST_F(HttpFileTransfer, FilesOfDifferentTypesGoInOnePostAsFileParts) {
    // The length is given because the text has a NUL as its fifth byte, where a C string would
    // end. The 25 bytes written plus the literal's own closing NUL make 26. The line break and
    // "--" look like the start of a delimiter, and must come through as content.
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\r\n--not a boundary\r\n", 26);
    const fs::path photo = write("photo.jpg", jpeg);
    const fs::path notes = write("my notes.txt", "plain text");
    const fs::path blob = write("data.unknownext", "?");
    auto server = plainServer([](const ReceivedRequest&) { return answer(200, "stored"); });

    const auto result = upload(server->url("/upload"), Json::array({fileURL(photo), fileURL(notes), fileURL(blob)}),
                               Json::array({"image", "text", "other"}));
    EXPECT_EQ(result.status(), PLDCommandStatus_OK);
    EXPECT_EQ(recordOf(result)["status"], 200);
    EXPECT_EQ(recordOf(result)["data"], "stored");

    const auto requests = server->requests();
    // Three files, yet one request: they travel as parts of the same body.
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/upload");
    const auto parts = partsOf(request);
    ASSERT_EQ(parts.size(), 3u) << request.body;
    EXPECT_EQ(parts[0].headers,
              "Content-Disposition: form-data; name=\"image\"; filename=\"photo.jpg\"\r\nContent-Type: image/jpeg");
    EXPECT_EQ(parts[0].bytes, jpeg);
    EXPECT_EQ(parts[1].headers,
              "Content-Disposition: form-data; name=\"text\"; filename=\"my notes.txt\"\r\nContent-Type: text/plain");
    EXPECT_EQ(parts[1].bytes, "plain text");
    // An extension with no known type falls back to plain bytes.
    EXPECT_NE(parts[2].headers.find("Content-Type: application/octet-stream"), std::string::npos);
    // The length covers the whole body, delimiters and part headers included, and not just the
    // files' bytes.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(HttpFileTransfer, ARedirectThatKeepsTheMethodSendsTheFilesAgain) {
    const fs::path file = write("big.txt", std::string(300000, 'f'));
    auto server = plainServer([](const ReceivedRequest& request) {
        if (request.target == "/final") return answer(200, "");
        // A 307 tells the client to repeat the same method with the same body, so the file's
        // content has to be produced a second time from its beginning. The second request is
        // checked for all 300000 bytes.
        return answer(307, "", {{"Location", "/final"}});
    });
    EXPECT_EQ(upload(server->url("/first"), Json::array({fileURL(file)}), Json::array({"f"})).status(),
              PLDCommandStatus_OK);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/final");
    ASSERT_EQ(partsOf(requests[1]).size(), 1u);
    EXPECT_EQ(partsOf(requests[1])[0].bytes, std::string(300000, 'f'));
}

TEST_F(HttpFileTransfer, AFileThatCannotBeAddedAnswers500AndSendsNothing) {
    const fs::path present = write("present.txt", "here");
    auto server = plainServer([](const ReceivedRequest&) { return ServerResponse{}; });
    // A bare path without a scheme, a file that does not exist, a folder, and a URL that is not a
    // file URL.
    for (const std::string& missing : {present.string(), fileURL(scratch.path() / "absent.txt"), fileURL(scratch.path()),
                                       std::string("https://example.invalid/file.txt")}) {
        SCOPED_TRACE(missing);
        // The file that can be read comes second: one bad file fails the whole upload, and the
        // good one is not sent on its own.
        const auto result = upload(server->url(), Json::array({missing, fileURL(present)}), Json::array({"a", "b"}));
        EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
        EXPECT_EQ(recordOf(result), (Json{{"status", 500}, {"error", "Could not add file to post body."}}));
    }
    // Arguments no upload can be built from.
    for (const auto& [urls, names] : {std::pair{Json::array({"file://[broken"}), Json::array({"a"})},
                                      std::pair{Json::array({fileURL(present)}), Json::array()},
                                      std::pair{Json(fileURL(present)), Json("a")}}) {
        const auto result = upload(server->url(), urls, names);
        EXPECT_EQ(recordOf(result)["status"], -1);
        EXPECT_TRUE(recordOf(result)["error"].is_string());
    }
    // Holds for both loops above: the refusal comes before anything reaches the server.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpFileTransfer, ANamedPipeIsRefusedAtOnceWithoutWaitingForAWriter) {
    // Opening a named pipe for reading normally blocks until someone opens it for writing, so an
    // upload that simply opened the path would hang here.
    const NamedPipe pipe(scratch.path() / "pipe.txt");
    auto server = plainServer([](const ReceivedRequest&) { return ServerResponse{}; });
    // Starts as a status the test does not expect, so the checks below pass only if the upload
    // really assigned its answer.
    PLDPluginResult result = PLDPluginResult::resultWithStatus(PLDCommandStatus_NO_RESULT);
    EXPECT_TRUE(pipe.returnsWithoutAWriter(
        [&] { result = upload(server->url(), Json::array({fileURL(pipe.path())}), Json::array({"a"})); }));
    EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
    EXPECT_EQ(recordOf(result), (Json{{"status", 500}, {"error", "Could not add file to post body."}}));
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpFileTransfer, UploadsUseTheSystemsTrustOrThePinsButNoClientCertificate) {
    const fs::path file = write("a.txt", "a");
    auto uploadStatus = [&](const LoopbackHttpServer& server) {
        return recordOf(upload(server.url(), Json::array({fileURL(file)}), Json::array({"a"})))["status"];
    };
    const Json buffer = PLDPluginResult::messageFromArrayBuffer(pki.clientPkcs12("pw"));
    ASSERT_EQ(call("setClientAuthMode", Json::array({"buffer", nullptr, buffer, "pw"})).status(), PLDCommandStatus_OK);
    // The server insists on a client certificate. One has just been set, but uploads do not
    // present it, so the connection fails before a request is received.
    auto demandsCertificate = tlsServer(pki.localhostLeaf(), {}, true);
    EXPECT_NE(uploadStatus(*demandsCertificate), 200);
    EXPECT_TRUE(demandsCertificate->requests().empty());

    auto selfSigned = tlsServer(pki.selfSignedLeaf());
    // Even with checks turned off for the plugin, an upload still refuses a self-signed server,
    // with status -2.
    call("setServerTrustMode", Json::array({"nocheck"}));
    EXPECT_EQ(uploadStatus(*selfSigned), -2);

    auto trusted = tlsServer(pki.localhostLeaf());
    EXPECT_EQ(uploadStatus(*trusted), 200);
    {
        // Pins a certificate that is not in the server's chain: the same server that was accepted
        // a moment ago is now refused. The inner scope removes this bundle before the next one is
        // made.
        auto pinsAnother = bundlePinning(pki.otherHostLeaf());
        call("setServerTrustMode", Json::array({"pinned"}));
        EXPECT_EQ(uploadStatus(*trusted), -2);
    }
    auto pinsRoot = bundlePinning(pki.root());
    // The mode is set again after the bundle was swapped, since the earlier call was made with the
    // other pin in place. Pinning the root is enough to accept a leaf under it.
    call("setServerTrustMode", Json::array({"pinned"}));
    EXPECT_EQ(uploadStatus(*trusted), 200);
    // The upload before pinning and the one with the matching pin; the refused one never became a
    // request.
    EXPECT_EQ(trusted->requests().size(), 2u);
}

TEST_F(HttpFileTransfer, ADownloadIsSavedWithItsFoldersAndDescribedByTheFilePlugin) {
    std::string body(3 << 20, '\0');
    // The bytes repeat every 256 positions, but each block of 4096 is shifted by one: position 0
    // holds 0 and position 4096 holds 1. A block lost or written in the wrong place therefore
    // changes the content.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
    // The handler holds `body` by reference, so assigning to it further down changes what the
    // server answers next. That is done between downloads, after the previous one has been
    // answered.
    auto server = plainServer([&](const ReceivedRequest&) {
        return answer(200, body, {{"Content-Type", "application/x-test"}});
    });
    const fs::path destination = documents() / "a" / "b" / "data.bin";

    const auto result = download(server->url("/data"), destination.string());
    ASSERT_EQ(result.status(), PLDCommandStatus_OK);
    const Json record = recordOf(result);
    EXPECT_EQ(record["status"], 200);
    EXPECT_EQ(record["url"], server->url("/data"));
    EXPECT_EQ(record["headers"]["content-type"], "application/x-test");
    // The content is in the file, and the record describes that file in place of carrying the
    // data.
    EXPECT_FALSE(record.contains("data"));
    EXPECT_EQ(record["file"]["isFile"], true);
    EXPECT_EQ(record["file"]["name"], "data.bin");
    // The path is given from the documents folder, not from the root of the disk.
    EXPECT_EQ(record["file"]["fullPath"], "/a/b/data.bin");
    EXPECT_EQ(record["file"]["filesystemName"], "persistent");
    // Compared inside EXPECT_TRUE, so that a mismatch does not print 3 MiB twice.
    EXPECT_TRUE(contentOf(destination) == body);

    // "file://" is dropped; an existing file is replaced; nothing temporary stays.
    body = "second";
    EXPECT_EQ(download(server->url("/data"), "file://" + destination.string()).status(), PLDCommandStatus_OK);
    EXPECT_EQ(contentOf(destination), "second");
    EXPECT_EQ(namesIn(destination.parent_path()), std::vector<std::string>{"data.bin"});

    // An empty body makes an empty file.
    body.clear();
    EXPECT_EQ(download(server->url("/data"), destination.string()).status(), PLDCommandStatus_OK);
    EXPECT_TRUE(fs::exists(destination));
    EXPECT_EQ(fs::file_size(destination), 0u);
}

TEST_F(HttpFileTransfer, AFailedDownloadLeavesNothingBehind) {
    auto server = plainServer([](const ReceivedRequest& request) {
        if (request.target == "/missing") return answer(404, "no such thing");
        ServerResponse stalling = answer(200, std::string(1 << 20, 'x'));
        // Sends 4096 bytes of a megabyte and then stops, so the download stays unfinished until
        // the test aborts it.
        stalling.stallAfterBodyBytes = 4096;
        return stalling;
    });
    const fs::path destination = documents() / "new" / "file.txt";
    const auto before = namesIn(documents());

    const auto missing = download(server->url("/missing"), destination.string());
    EXPECT_EQ(missing.status(), PLDCommandStatus_ERROR);
    EXPECT_EQ(recordOf(missing)["status"], 404);
    EXPECT_EQ(recordOf(missing)["error"], "There was an error downloading the file");
    EXPECT_EQ(recordOf(missing)["url"], server->url("/missing"));
    // The folder "new" did not exist before, and an error status must not leave it there, even
    // empty.
    EXPECT_FALSE(fs::exists(destination.parent_path()));

    // Sent without waiting for the answer, which would not come while the server stalls. The 7 at
    // the end is the request id that abort names below.
    const std::string callbackId =
        send("downloadFile", Json::array({server->url("/stall"), Json::object(), destination.string(), 0, 10, true, 7}));
    // Aborted once the first bytes are in the temporary file, in the folder
    // made for it.
    ASSERT_TRUE(waitUntil([&] { return namesIn(destination.parent_path()).size() == 1; }));
    EXPECT_EQ(recordOf(call("abort", Json::array({7})))["aborted"], true);
    const Json aborted = recordOf(resultFor(callbackId));
    // The status is that of any aborted request, but the text is the one downloads use, the same
    // as for the 404 above.
    EXPECT_EQ(aborted["status"], -8);
    EXPECT_EQ(aborted["error"], "There was an error downloading the file");
    EXPECT_FALSE(fs::exists(destination.parent_path()));
    // Compared with the listing from the start, which also catches a temporary file left beside
    // the new folder.
    EXPECT_EQ(namesIn(documents()), before);
}

TEST_F(HttpFileTransfer, ADestinationThatCannotBeWrittenAnswers500) {
    auto server = plainServer([](const ReceivedRequest&) { return answer(200, "body"); });
    // A plain file stands where the destination needs a folder, so making the path already fails
    // and the system's reason is added to the message.
    const fs::path plainFile = write("plain", "a file, not a folder");
    const auto underAFile = download(server->url(), (plainFile / "inside.txt").string());
    EXPECT_EQ(recordOf(underAFile), (Json{{"status", 500},
                                          {"error", "Could not create path to save downloaded file: Not a directory"}}));

    fs::create_directories(scratch.path() / "folder");
    // Here the path exists and the failure comes later, when the data is to be put in place: hence
    // the other message. The folder must survive, with no temporary file in it.
    const auto ontoAFolder = download(server->url(), (scratch.path() / "folder").string());
    EXPECT_EQ(recordOf(ontoAFolder),
              (Json{{"status", 500}, {"error", "Could not write the data to the given filePath."}}));
    EXPECT_TRUE(fs::is_directory(scratch.path() / "folder"));
    EXPECT_TRUE(namesIn(scratch.path() / "folder").empty());
}

TEST_F(HttpFileTransfer, DownloadsUseThePinsAndTheClientCertificate) {
    auto server = tlsServer(pki.localhostLeaf(), answer(200, "secret"), true);
    const fs::path destination = scratch.path() / "secret.txt";
    // No client certificate is set yet and the server demands one. The exact code is left open; a
    // negative one says the transfer itself failed.
    EXPECT_EQ(recordOf(download(server->url(), destination.string()))["status"].get<int>() < 0, true);

    const Json buffer = PLDPluginResult::messageFromArrayBuffer(pki.clientPkcs12("pw"));
    call("setClientAuthMode", Json::array({"buffer", nullptr, buffer, "pw"}));
    // An intermediate certificate of the server's chain is enough as a pin; it need not be the
    // leaf or the root.
    auto pinsIntermediate = bundlePinning(pki.intermediate());
    call("setServerTrustMode", Json::array({"pinned"}));
    const auto result = download(server->url(), destination.string());
    EXPECT_EQ(result.status(), PLDCommandStatus_OK);
    EXPECT_EQ(contentOf(destination), "secret");
    EXPECT_EQ(recordOf(result)["file"]["name"], "secret.txt");
}

TEST_F(HttpFileTransfer, TheActivityIndicatorShowsWhileAnyRequestRuns) {
    auto stalling = plainServer([](const ReceivedRequest&) {
        ServerResponse response = answer(200, "never finished");
        response.stallAfterBodyBytes = 1;
        return response;
    });
    // Slow enough to be running still when the counter is first read.
    auto quick = plainServer([](const ReceivedRequest&) {
        ServerResponse response;
        response.delayBeforeHead = 0.3;
        return response;
    });
    auto& counter = NetworkActivityCounter::shared();

    send("get", Json::array({stalling->url(), Json::object(), 0, 30, true, "text", "slow"}));
    const std::string second = send("downloadFile", Json::array({quick->url(), Json::object(),
                                                                 (scratch.path() / "q").string(), 0, 30, true, "fast"}));
    // Both requests are counted by the time send() returns. The second server's delay of 0.3 s
    // keeps its request running until this check.
    EXPECT_EQ(counter.activityCount(), 2);
    EXPECT_TRUE(sim.application().networkActivityIndicatorVisible);
    // Waits for the answer and the counter together, as one may be seen before the other. The
    // count goes to 1, not 0, because the stalled request still runs, and so the indicator stays
    // on.
    EXPECT_TRUE(waitUntil([&] { return delegate->count(second) == 1 && counter.activityCount() == 1; }));
    EXPECT_TRUE(sim.application().networkActivityIndicatorVisible);

    call("abort", Json::array({"slow"}));
    EXPECT_EQ(counter.activityCount(), 0);
    EXPECT_FALSE(sim.application().networkActivityIndicatorVisible);
    // Lowering at zero changes nothing.
    counter.stopActivity();
    EXPECT_EQ(counter.activityCount(), 0);
}

TEST_F(HttpFileTransfer, TheActivityEndsEvenWhenAnsweringThePageFails) {
    auto server = plainServer([](const ReceivedRequest&) { return answer(200, "done"); });
    std::atomic<int> attempts = 0;
    // Throws out of the delivery of the answer, in the place where lowering the counter could be
    // skipped. The counter must reach zero all the same.
    delegate->resultArrived = [&] {
        ++attempts;
        throw std::runtime_error("the page is gone");
    };
    send("get", Json::array({server->url(), Json::object(), 0, 30, true, "text"}));
    settle();
    // An answer that could not be delivered is not tried a second time.
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(NetworkActivityCounter::shared().activityCount(), 0);
    EXPECT_FALSE(sim.application().networkActivityIndicatorVisible);
}

}  // namespace
}  // namespace pallad::test
