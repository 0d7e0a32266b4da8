/*
 * Requests addresses under the app's own scheme and checks what comes back: web files, device
 * files, byte ranges, large plugin results or a plugin's own answer. Most tests share a launched
 * bundle from SetUp and fetch through the simulated page, so a request passes the engine, the
 * plugins and the scheme handler. Two tests build a handler directly over the view controller, to
 * ask for a file path without a request or to hold several tasks open at once. The last test uses
 * the bare fixture, because it needs bundles with other scheme settings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/MimeTypes.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDByteResults.h"
#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "support/AppFixture.h"
#include "support/NamedPipe.h"
#include "web/PLDURLSchemeHandler.h"
#include "web/PLDWebViewEngine.h"

namespace pallad::test {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The headers of an ordinary answer, in the order the handler sends them. They are compared as
// vectors, so the order counts too.
Headers headersFor(const std::string& type) { return {{"Content-Type", type}, {"Cache-Control", "no-cache"}}; }

// Takes the tasks whose URL holds `folder` and keeps them unanswered; records
// the ones it is told to stop.
class TaskHolder final : public PLDPlugin {
public:
    TaskHolder(std::string className, std::string folder)
        : PLDPlugin(std::move(className)), folder_(std::move(folder)) {}
    // Gives a definite false for other addresses, so the request goes on to the next plugin or to
    // the files.
    std::optional<bool> overrideSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) override {
        return task->url().find(folder_) != std::string::npos;
    }
    void stopSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) override { stopped.push_back(task->url()); }
    std::vector<std::string> stopped;

private:
    std::string folder_;
};

// A request the page has not given up on yet; its answer is not looked at.
class OpenTask final : public platform::URLSchemeTask {
public:
    explicit OpenTask(std::string url) : url_(std::move(url)) {}
    const std::string& url() const override { return url_; }
    // Both ways of answering throw the answer away, so a test can start a task and still stop it
    // afterwards, even when the handler has already responded.
    void respond(int, const Headers&, platform::ResponseBody) override {}
    void respondPlain(const std::string&, platform::ResponseBody) override {}

private:
    std::string url_;
};

class AppScheme : public AppFixture {
protected:
    // Runs before each test, so every one starts with a launched app. secret.txt lies one level
    // above www and is the target of the paths that climb out of the web folder. The upper-case
    // extension and the blank in a file name serve the tests on media types and percent-encoding.
    void SetUp() override {
        makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>
                      <feature name="Echo"><param name="ios-package" value="TestEchoPlugin" onload="true"/></feature>)",
                   "",
                   {{"www/index.html", "<html>start</html>"},
                    {"www/css/site.css", "body{}"},
                    {"www/media/clip.MP4", "mp4 bytes"},
                    {"www/a b.txt", "blank"},
                    {"secret.txt", "outside the web folder"}});
        launch();
    }
    // The expectation does not stop the test, so a missing answer is replaced by a default one and
    // the caller can go on comparing without a null pointer.
    platform::SimWebView::Answer get(const std::string& url) {
        auto answer = page().request(url);
        EXPECT_TRUE(answer && answer->answered) << url;
        return answer ? *answer : platform::SimWebView::Answer{};
    }
};

TEST_F(AppScheme, TheEngineServesTheWebFolderUnderTheScheme) {
    EXPECT_EQ(controller().appScheme(), "app");
    auto engine = std::dynamic_pointer_cast<PLDWebViewEngine>(controller().webViewEngine());
    EXPECT_EQ(engine->assetsURL(), "app://localhost");
    ASSERT_EQ(page().userScripts.size(), 1u);
    // This script gives pages the address under which the web folder is served; it has to agree
    // with assetsURL().
    EXPECT_EQ(page().userScripts[0].source, "window.PLD_ASSETS_URL = 'app://localhost';");
    EXPECT_EQ(page().loads()[0].url, "app://localhost/index.html");
}

// The address in the last script's byte reference, or "" without one.
std::string referenceIn(const std::string& script) {
    const std::string marker = R"({"PLDType":"ArrayBufferURL","url":")";
    const auto at = script.find(marker);
    // Base64 results carry another type name, so they end here and give the empty string the tests
    // check for.
    if (at == std::string::npos) return "";
    const auto start = at + marker.size();
    // Takes the characters between the marker and the next quotation mark.
    return script.substr(start, script.find('"', start) - start);
}

TEST_F(AppScheme, LargeByteResultsAreFetchedOnceByTheAppsOwnPagesOnly) {
    auto& delegate = *controller().commandDelegate();
    // Exactly as long as the threshold, so the test fixes the boundary: a result of this size
    // already goes by reference.
    const std::vector<std::uint8_t> bytes(PLDCommandDelegateImpl::kByteReferenceThreshold, 0xA5);
    // Sends the first size bytes of the buffer, so size must not exceed its length, and returns
    // the script that delivers them.
    const auto send = [&](std::size_t size) {
        delegate.sendPluginResult(PLDPluginResult::resultWithStatusMessageAsArrayBuffer(
                                      PLDCommandStatus_OK, std::span(bytes.data(), size)),
                                  "bytes1");
        // Delivery is queued; without running the loop until it is idle, the last evaluated script
        // would still be an earlier one.
        sim.runUntilIdle();
        return page().evaluatedScripts().back();
    };
    // A page that did not say it takes them gets Base64, as every page did.
    EXPECT_EQ(referenceIn(send(bytes.size())), "");
    // The page announces that it understands byte references. The result of the same size sent
    // before this came as Base64, so the announcement is what makes the difference.
    ASSERT_TRUE(page().postMessage("palladFeatures", R"(["byteResults"])"));
    const std::string small = send(16);
    // Small results stay inline even now. Sixteen bytes are five groups of three and one left
    // over, which gives 5 * 4 + 4 = 24 Base64 characters ending in "==".
    EXPECT_NE(small.find(R"({"PLDType":"ArrayBuffer","data":"paWlpaWlpaWlpaWlpaWlpQ=="})"), std::string::npos);

    const std::string script = send(bytes.size());
    const std::string url = referenceIn(script);
    ASSERT_TRUE(url.starts_with("app://localhost/_pallad_bytes_/")) << script;
    // The part after the prefix is 64 characters long and is what tells one stored result from
    // another.
    EXPECT_EQ(url.size(), std::string("app://localhost/_pallad_bytes_/").size() + 64);
    // The length travels with the reference, so the page knows the size before it fetches; 262144
    // is the threshold, 256 * 1024.
    EXPECT_NE(script.find(R"("byteLength":262144)"), std::string::npos);

    // Refused, leaving the bytes for the page: a frame of another origin,
    // even one sending the page script's field, and a request without the
    // field (an image, a fetch without CORS), which names no origin.
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const std::pair<std::string, std::string> field{PLDByteResults::kRequestField, "1"};
    // Dereferences the answer unchecked, which holds as long as the address belongs to the app's
    // scheme.
    const auto status = [&](const std::string& at, const Fields& fields) { return page().request(at, false, fields)->status; };
    // Covers a foreign origin with the field, the opaque origin "null" under a lower-case header
    // name, no header at all, and the app's own origin without the field. The last one shows that
    // the right origin does not replace the field.
    for (const Fields& refused : {Fields{{"Origin", "https://elsewhere.example"}, field}, Fields{{"origin", "null"}, field},
                                  Fields{}, Fields{{"Origin", "app://localhost"}}}) {
        EXPECT_EQ(status(url, refused), 403) << Json(refused).dump();
    }
    // The refusals must not use up the entry, or anyone who asked first could take the bytes away
    // from the page.
    EXPECT_EQ(delegate.byteResults()->size(), 1u);
    // The field without an Origin header is enough for the app's own page.
    const auto fetched = page().request(url, false, {field});
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(fetched->body, std::string(bytes.begin(), bytes.end()));
    // The successful fetch removed the bytes, so the same request now finds nothing; naming the
    // app's origin, as in the next line, changes nothing.
    EXPECT_EQ(status(url, {field}), 404);
    EXPECT_EQ(status(url, {{"Origin", "app://localhost"}, {"pallad-byte-result", "1"}}), 404);

    // Nobody came: let go after a short time.
    const std::string unfetched = referenceIn(send(bytes.size()));
    ASSERT_FALSE(unfetched.empty());
    // Moves the simulated clock by exactly the lifetime, so an entry must be gone at that moment
    // and not just after it.
    sim.loop().advanceBy(PLDByteResults::kLifetimeSeconds);
    EXPECT_EQ(status(unfetched, {field}), 404);
    // Checks the store itself, since a 404 alone would not show that the memory was released.
    EXPECT_EQ(delegate.byteResults()->size(), 0u);

    // The next page says for itself what it takes.
    ASSERT_TRUE(page().navigateFromPage("app://localhost/other.html", platform::NavigationType::LinkActivated));
    // The announcement made by the page before does not carry over, so the same large result is
    // sent as Base64 again.
    EXPECT_EQ(referenceIn(send(bytes.size())), "");
}

TEST_F(AppScheme, AnswersWithFilesStatusesAndHeaders) {
    // A path without an extension that matches no file gets the start page, so a client-side route
    // survives a reload; a missing file with an extension gets 404. The type follows the name that
    // was asked for, even on a 404: "missing.js" is text/javascript and an unknown extension is
    // application/octet-stream. The paths to secret.txt climb out of www with plain dots, encoded
    // dots and encoded slashes, so the check has to hold after decoding.
    const struct {
        const char* url;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"app://localhost/", 200, "text/html", "<html>start</html>"},
        {"app://localhost", 200, "text/html", "<html>start</html>"},
        {"app://localhost/settings/profile", 200, "text/html", "<html>start</html>"},  // a client-side route
        {"app://localhost/css/site.css", 200, "text/css", "body{}"},
        {"app://localhost/a%20b.txt", 200, "text/plain", "blank"},
        {"app://localhost/missing.js", 404, "text/javascript", ""},
        {"app://localhost/data.unknownext", 404, "application/octet-stream", ""},
        {"app://localhost/../secret.txt", 404, "text/plain", ""},
        {"app://localhost/%2e%2e/secret.txt", 404, "text/plain", ""},
        {"app://localhost/css/%2E%2E/%2e%2e/secret.txt", 404, "text/plain", ""},
        {"app://localhost/css/..%2f..%2fsecret.txt", 404, "text/plain", ""},
        // The system would end the path at the NUL and serve another file.
        {"app://localhost/css/site.css%00.png", 404, "image/png", ""},
        {"app://localhost/css/site.css%00", 404, "application/octet-stream", ""},
    };
    for (const auto& c : cases) {
        auto answer = get(c.url);
        // These answers need a status and headers, so none of them may take the plain form used
        // for whole media files.
        EXPECT_FALSE(answer.plain) << c.url;
        EXPECT_EQ(answer.status, c.status) << c.url;
        EXPECT_EQ(answer.headers, headersFor(c.type)) << c.url;
        EXPECT_EQ(answer.body, c.body) << c.url;
    }
}

TEST_F(AppScheme, AppFilePathsReachTheDeviceFiles) {
    // The blank in the name makes the encoding of the path matter.
    const auto file = PLDAppDataHome::current()->documents() / "photo one.txt";
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the request reads it.
    std::ofstream(file) << "saved";
    // The absolute path follows the prefix directly, its own leading slash included.
    auto answer = get("app://localhost/_app_file_" + URL::percentEncodePath(file.string()));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "saved");
    EXPECT_EQ(get("app://localhost/_app_file_/nonexistent/x.txt").status, 404);
}

TEST_F(AppScheme, ANamedPipeIsNotFoundAndNeverWaitedOn) {
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a handler
    // that simply opened the file would hang. The media extension does not make it an exception.
    const NamedPipe pipe(PLDAppDataHome::current()->documents() / "live.mp3");
    platform::SimWebView::Answer answer;
    // The request runs inside the pipe's helper, which reports whether it came back while nobody
    // was writing. The answer is captured by reference and checked afterwards.
    EXPECT_TRUE(pipe.returnsWithoutAWriter(
        [&] { answer = get("app://localhost/_app_file_" + URL::percentEncodePath(pipe.path().string())); }));
    EXPECT_EQ(answer.status, 404);
}

TEST_F(AppScheme, MediaFilesAreAnsweredPlainWhateverTheCase) {
    auto answer = get("app://localhost/media/clip.MP4");
    // A whole media file is answered with its type and body, without status or headers; the
    // extension "MP4" is recognised as if it were lower-case.
    EXPECT_TRUE(answer.plain);
    EXPECT_EQ(answer.mimeType, "video/mp4");
    EXPECT_EQ(answer.body, "mp4 bytes");
    auto missing = get("app://localhost/media/none.mp3");
    // A missing media file cannot use the plain form, because that form has no place for the 404.
    EXPECT_FALSE(missing.plain);
    EXPECT_EQ(missing.status, 404);
}

TEST_F(AppScheme, OneByteRangeIsAnsweredWithThatPartOfAnyFile) {
    // The film is "mp4 bytes", nine bytes at positions 0 to 8. "bytes=4-" runs from 4 to the end,
    // and "bytes=-5" asks for the last five, 9 - 5 = 4, so both give "bytes 4-8/9". Position 9 is
    // already past the end and gets 416 with the size alone. For a missing file the 404 comes
    // before any look at the range.
    const struct {
        const char* url;
        const char* range;
        int status;
        const char* contentRange;  // "" for none
        const char* body;
    } cases[] = {
        {"app://localhost/media/clip.MP4", "bytes=4-", 206, "bytes 4-8/9", "bytes"},
        {"app://localhost/media/clip.MP4", "bytes=-5", 206, "bytes 4-8/9", "bytes"},
        {"app://localhost/css/site.css", "bytes=0-3", 206, "bytes 0-3/6", "body"},
        {"app://localhost/media/clip.MP4", "bytes=9-", 416, "bytes */9", ""},
        {"app://localhost/media/none.mp3", "bytes=0-1", 404, "", ""},
    };
    for (const auto& c : cases) {
        auto answer = page().request(c.url, false, {{"Range", c.range}});
        ASSERT_TRUE(answer && answer->answered) << c.url;
        // A part of a media file needs its status and range headers, so it is not answered plain
        // as the whole file is.
        EXPECT_FALSE(answer->plain) << c.url;
        EXPECT_EQ(answer->status, c.status) << c.url << " " << c.range;
        EXPECT_EQ(answer->body, c.body) << c.url << " " << c.range;
        // The one row with a 404 asks for an mp3 file, so the status is enough to pick audio/mpeg
        // here; a new 404 row for another type would need its own case.
        auto headers = headersFor(pathExtension(c.url) == "css" ? "text/css" : c.status == 404 ? "audio/mpeg" : "video/mp4");
        // Looks at the first character, so an empty string means no range headers. The two are
        // appended in the order the handler sends them, because the vectors are compared as a
        // whole.
        if (*c.contentRange) {
            headers.emplace_back("Accept-Ranges", "bytes");
            headers.emplace_back("Content-Range", c.contentRange);
        }
        EXPECT_EQ(answer->headers, headers) << c.url << " " << c.range;
    }
    // A range the handler does not serve in parts gets the whole file.
    auto several = page().request("app://localhost/media/clip.MP4", false, {{"Range", "bytes=0-1,4-5"}});
    ASSERT_TRUE(several);
    // Two ranges in one request fall back to the plain answer, as if no range had been asked for.
    EXPECT_TRUE(several->plain);
    EXPECT_EQ(several->body, "mp4 bytes");
}

// What other servers of the app's files (the desktop's media server) serve
// for an address: the file the scheme answers it with, and nothing where
// the scheme answers with no file.
TEST_F(AppScheme, TheFileForAnAddressIsTheOneTheSchemeAnswersWith) {
    // A handler of its own on the same view controller; no task is started, just the mapping from
    // address to path is asked for.
    PLDURLSchemeHandler handler(app->viewController);
    const auto www = bundle->path() / "www";
    const auto device = PLDAppDataHome::current()->documents() / "clip.wav";
    // clip.wav is never created here, so a device path is returned without a look at whether the
    // file exists. Addresses with no file behind them give no path: those that leave www, those
    // with an encoded NUL in either kind of path, stored byte results, another scheme, and text
    // that is no URL.
    const struct {
        std::string url;
        std::optional<std::filesystem::path> file;
    } cases[] = {
        {"app://localhost/media/clip.MP4", www / "media" / "clip.MP4"},
        {"app://localhost/a%20b.txt", www / "a b.txt"},
        {"app://localhost/settings/profile", www / "index.html"},
        {"app://localhost/_app_file_" + device.string(), device},
        {"app://localhost/../secret.txt", std::nullopt},
        {"app://localhost/css/%2e%2e/%2e%2e/secret.txt", std::nullopt},
        {"app://localhost/css/site.css%00.png", std::nullopt},
        {"app://localhost/_app_file_" + device.string() + "%00.png", std::nullopt},
        {std::string("app://localhost") + PLDByteResults::kPathPrefix + "token", std::nullopt},
        {"other://localhost/media/clip.MP4", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(handler.localFileFor(c.url), c.file) << c.url;
}

TEST_F(AppScheme, APluginMayTakeARequest) {
    auto answer = get("app://localhost/plugin-owned/x.png");
    EXPECT_EQ(answer.status, 200);
    // The web folder has no such picture, so the plugin must have been asked before the handler
    // looked for a file.
    EXPECT_EQ(answer.body, "from the plugin");
}

TEST_F(AppScheme, AStoppedTaskReachesOnlyThePluginThatTookIt) {
    // The two holders watch different folders, so each task has at most one taker among them.
    auto first = std::make_shared<TaskHolder>("TaskHolderA", "/held-by-a/");
    auto second = std::make_shared<TaskHolder>("TaskHolderB", "/held-by-b/");
    controller().registerPluginWithPluginName(first, "HolderA");
    controller().registerPluginWithPluginName(second, "HolderB");
    PLDURLSchemeHandler handler(app->viewController);
    // All three are open at once; the last is offered to every plugin and
    // taken by none.
    const std::vector<std::shared_ptr<platform::URLSchemeTask>> tasks = {
        std::make_shared<OpenTask>("app://localhost/held-by-a/upload"),
        std::make_shared<OpenTask>("app://localhost/held-by-b/upload"),
        std::make_shared<OpenTask>("app://localhost/css/site.css"),
    };
    // Everything is started before anything is stopped, so the handler has to remember a taker for
    // each task; remembering just the latest one would send a stop to the wrong plugin.
    for (const auto& task : tasks) handler.startTask(task);
    for (const auto& task : tasks) handler.stopTask(task);
    // Exact lists show both that the right plugin was told and that neither heard of the other's
    // task or of the stylesheet.
    EXPECT_EQ(first->stopped, std::vector<std::string>{"app://localhost/held-by-a/upload"});
    EXPECT_EQ(second->stopped, std::vector<std::string>{"app://localhost/held-by-b/upload"});
}

using EngineModes = AppFixture;

// The alias gives these tests a suite without the SetUp above, so each can launch a bundle with
// its own scheme settings.
TEST_F(EngineModes, FileURLModeByDefaultAndAppForBuiltInSchemes) {
    makeBundle("");
    launch();
    EXPECT_FALSE(controller().appScheme());
    EXPECT_TRUE(page().userScripts.empty());
    // Without a scheme preference no handler is installed, so the request gets no answer object at
    // all, which is different from a 404.
    EXPECT_FALSE(page().request("app://localhost/index.html"));
    app.reset();

    makeBundle(std::string(kNavigationFilterFeature) +
               R"(<preference name="scheme" value="https"/><preference name="hostname" value="demo.local"/>
                  <content src="index.html?tab=2#top"/>)");
    launch();
    // A configured "https" is replaced by "app", while the host name from the configuration is
    // kept.
    EXPECT_EQ(controller().appScheme(), "app");
    // The query and the fragment of the start page must survive being joined to the scheme and
    // host, and must not be taken for part of the file name.
    EXPECT_EQ(page().loads()[0].url, "app://demo.local/index.html?tab=2#top");
}

}  // namespace
}  // namespace pallad::test
