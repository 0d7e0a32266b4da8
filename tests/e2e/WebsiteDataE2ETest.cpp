// The web engine's per-application state, with the real application
// program: each app's website data lives in its own data home and lasts
// across starts, InspectableWebview false keeps every inspector out, and the
// autoplay preference reaches the engine.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "LocalServerPlugins.h"
#include "base/Json.h"
#include "e2e/DesktopAppFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ToolRun.h"

namespace pallad::test {
namespace {

using WebsiteDataE2E = DesktopAppFixture;

std::string loopbackURL(const LoopbackHttpServer& server, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

ServerResponse answer(const std::string& type, std::string body) {
    ServerResponse response;
    response.headers = {{"Content-Type", type}, {"Cache-Control", "no-store"}};
    response.body = std::move(body);
    return response;
}

// Reports what the origin holds of every kind of website data, stores the
// app's name (from the query) in each, and closes the window.
constexpr const char* kStorePage = R"(<!doctype html><meta charset="utf-8"><title>store</title><script>
function report(value) { console.log('RESULT ' + JSON.stringify(value)); }
function done(request) {
  return new Promise(function (resolve, reject) {
    request.onsuccess = function () { resolve(request.result); };
    request.onerror = function () { reject(request.error); };
  });
}
(async function () {
  var name = new URLSearchParams(location.search).get('name');
  var opening = indexedDB.open('store', 1);
  opening.onupgradeneeded = function () { opening.result.createObjectStore('owner'); };
  var db = await done(opening);
  var cache = await caches.open('store');
  var cached = await cache.match('/owner');
  var cookie = /(?:^|; )owner=([^;]*)/.exec(document.cookie);
  report({ found: { local: localStorage.getItem('owner'), cookie: cookie ? cookie[1] : null,
                    indexedDB: (await done(db.transaction('owner').objectStore('owner').get('owner'))) || null,
                    cache: cached ? await cached.text() : null } });
  localStorage.setItem('owner', name);
  document.cookie = 'owner=' + name + '; max-age=86400; path=/';
  var writing = db.transaction('owner', 'readwrite');
  writing.objectStore('owner').put(name, 'owner');
  await new Promise(function (resolve) { writing.oncomplete = resolve; });
  await cache.put('/owner', new Response(name));
  setTimeout(function () { window.close(); }, 300);
})().catch(function (error) { report({ failed: String(error) }); window.close(); });
</script>)";

TEST_F(WebsiteDataE2E, EachAppKeepsItsWebsiteDataInItsDataHomeAcrossStarts) {
    LoopbackHttpServer server({}, [](const ReceivedRequest&) { return answer("text/html", kStorePage); });
    // The user's own folders, where WebKit would keep every program's data.
    TempDir user;
    const std::map<std::string, std::string> environment{{"HOME", user.path() / "home"},
                                                         {"XDG_DATA_HOME", user.path() / "data"},
                                                         {"XDG_CACHE_HOME", user.path() / "cache"},
                                                         {"XDG_CONFIG_HOME", user.path() / "config"}};
    auto storeApp = [&](const std::string& name) {
        makeBundle(kNavigationFilterFeature + ("<allow-navigation href='" + loopbackURL(server, "/*") + "'/>") +
                       "<content src='" + loopbackURL(server, "/store?name=" + name) + "'/>",
                   "");
        return std::move(bundle);
    };
    const auto notes = storeApp("notes");
    const auto mail = storeApp("mail");
    makeBundle("<feature name='InAppBrowser'><param name='ios-package' value='PLDWKInAppBrowser'/></feature>",
               bridgePage("pallad.plugins.inAppBrowser.open('about:blank', '_blank', 'cleardata=yes,hidden=yes');"));
    const auto clearing = std::move(bundle);
    TempDir notesHome, mailHome, clearingHome;

    // What the store page found, once it has closed its window.
    auto found = [&](const TempBundle& store, const TempDir& home) {
        Json result;
        const auto lines = runProgram({store.path(), "--headless", "--data-dir", home.path(), "--timeout", "30"},
                                      [](const std::string&) { return false; }, environment);
        for (const auto& line : lines) {
            const Json value = Json::parse(resultIn(line).value_or("null"), nullptr, false);
            if (value.is_object()) result = value.value("found", value);
        }
        return result;
    };
    const Json nothing = {{"local", nullptr}, {"cookie", nullptr}, {"indexedDB", nullptr}, {"cache", nullptr}};
    auto everywhere = [](const std::string& name) {
        return Json{{"local", name}, {"cookie", name}, {"indexedDB", name}, {"cache", name}};
    };
    EXPECT_EQ(found(*notes, notesHome), nothing);
    // The same origin in another app holds nothing of the first one's.
    EXPECT_EQ(found(*mail, mailHome), nothing);

    // A third app clears all of its own website data.
    const auto cleared = runProgram(
        {clearing->path(), "--headless", "--data-dir", clearingHome.path(), "--timeout", "30"},
        [](const std::string& line) { return line.find("Removed all WKWebView data") != std::string::npos; },
        environment);
    EXPECT_TRUE(std::any_of(cleared.begin(), cleared.end(), [](const std::string& line) {
        return line.find("Removed all WKWebView data") != std::string::npos;
    }));

    // Started again, each app finds what it stored, cookies included.
    EXPECT_EQ(found(*notes, notesHome), everywhere("notes"));
    EXPECT_EQ(found(*mail, mailHome), everywhere("mail"));

    EXPECT_TRUE(std::filesystem::exists(notesHome.path() / "Library" / "WebKit" / "cookies.sqlite"));
    EXPECT_TRUE(std::filesystem::is_directory(notesHome.path() / "Library" / "Caches" / "WebKit"));
    // Nothing of the web engine's lands in the user's folders (the graphics
    // stack keeps its shader cache there, and that is not the app's).
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user.path())) {
        const std::string path = entry.path().lexically_relative(user.path()).string();
        if (path.find("webkitgtk") != std::string::npos || path.rfind("data/", 0) == 0) written.push_back(path);
    }
    EXPECT_EQ(written, std::vector<std::string>{}) << "written outside the data homes";
}

// A page that says it is there and stays until the program is stopped.
constexpr const char* kInspectablePage =
    "<!doctype html><title>Inspect me</title><script>console.log('RESULT \"ready\"');</script>";

TEST_F(WebsiteDataE2E, InspectableWebviewFalseKeepsTheRemoteInspectorsOut) {
    // The HTTP server lists the inspectable pages; the other one takes a
    // remote browser's connection (it does not speak HTTP).
    const struct {
        bool inspectable;
        const char* variable;
        bool listens;
    } cases[] = {
        {true, "WEBKIT_INSPECTOR_HTTP_SERVER", true},
        {false, "WEBKIT_INSPECTOR_HTTP_SERVER", false},
        {true, "WEBKIT_INSPECTOR_SERVER", true},
        {false, "WEBKIT_INSPECTOR_SERVER", false},
    };
    for (const auto& c : cases) {
        // A free port for the server: held for a moment, then let go.
        const std::string address = "127.0.0.1:" + std::to_string(BoundPort().port());
        makeBundle(std::string("<preference name='InspectableWebview' value='") + (c.inspectable ? "true" : "false") +
                       "'/>",
                   kInspectablePage);
        const bool listing = std::string(c.variable) == "WEBKIT_INSPECTOR_HTTP_SERVER";
        ToolRun server;
        const auto lines = runProgram(
            {bundle->path(), "--headless", "--data-dir", dataHome.path(), "--timeout", "30"},
            [&](const std::string& line) {
                if (resultIn(line) != "\"ready\"") return false;
                // The listing catches up with the page a moment after it loaded.
                for (int attempt = 0; attempt < 100; ++attempt) {
                    server = runTool("curl", {"-sS", "--max-time", "10", "http://" + address + "/"});
                    const bool listed = server.output.find("Inspect me") != std::string::npos;
                    if (!listing || server.exitCode == 7 || listed) break;
                    g_usleep(100'000);
                }
                return true;
            },
            {{c.variable, address}});
        ASSERT_TRUE(server.started) << "curl is missing";
        const std::string context = std::string(c.variable) + (c.inspectable ? " inspectable" : " not inspectable");
        // 7 is curl's "could not connect": nothing listens.
        EXPECT_EQ(server.exitCode != 7, c.listens) << context << ": " << server.output;
        if (listing) {
            EXPECT_EQ(server.output.find("Inspect me") != std::string::npos, c.listens) << context;
        }
        const std::string ignored = "InspectableWebview is false: ignoring " + std::string(c.variable);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), ignored), c.inspectable ? 0 : 1) << context;
    }
}

// A second of a 440 Hz tone: 8 kHz, 16-bit mono PCM in a WAV file.
std::string toneWav() {
    constexpr std::uint32_t rate = 8000, samples = rate;
    std::string wav;
    auto put = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    wav += "RIFF";
    put(36 + samples * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))), 2);
    }
    return wav;
}

struct AutoplayCase {
    const char* name;
    const char* config;
    bool muted;
    const char* outcome;
};

void PrintTo(const AutoplayCase& c, std::ostream* out) { *out << c.name; }

class MediaAutoplayE2E : public DesktopAppFixture, public ::testing::WithParamInterface<AutoplayCase> {};

// The page plays a tone from a loopback server at once, with no gesture.
TEST_P(MediaAutoplayE2E, PlayWithoutAGestureFollowsThePreference) {
    registerLocalServerPluginClasses();
    LoopbackHttpServer server({}, [wav = toneWav()](const ReceivedRequest&) { return answer("audio/wav", wav); });
    makeBundle(GetParam().config,
               "<!doctype html><script>var audio = new Audio('" + loopbackURL(server, "/tone.wav") +
                   "'); audio.muted = " + (GetParam().muted ? "true" : "false") +
                   ";\naudio.play().then(function () { return 'played'; }, function (error) { return error.name; })"
                   ".then(function (outcome) { console.log('RESULT ' + JSON.stringify({ play: outcome })); });"
                   "</script>",
               {{"www/wk-plugin.js", checkoutFile("js/wk-plugin.js")}});
    ASSERT_EQ(runUntilReported(1), 0);
    EXPECT_EQ(reported("play"), std::vector<Json>{GetParam().outcome});
}

#define MEDIA_TYPES(value) "<preference name='MediaTypesRequiringUserActionForPlayback' value='" value "'/>"

INSTANTIATE_TEST_SUITE_P(
    Preferences, MediaAutoplayE2E,
    ::testing::Values(AutoplayCase{"None", MEDIA_TYPES("none"), false, "played"},
                      AutoplayCase{"AudioWithSound", MEDIA_TYPES("audio"), false, "NotAllowedError"},
                      AutoplayCase{"AudioMuted", MEDIA_TYPES("audio"), true, "played"},
                      AutoplayCase{"All", MEDIA_TYPES("all"), false, "NotAllowedError"},
                      // The engine cannot hold video back alone: sound waits too.
                      AutoplayCase{"Video", MEDIA_TYPES("video"), false, "NotAllowedError"},
                      AutoplayCase{"Absent", "", false, "NotAllowedError"},
                      // The local-server engine never waits for a gesture.
                      AutoplayCase{"LocalServerEngine",
                                   "<preference name='PalladWebViewEngine' value='PLDWKWebViewEngine'/>"
                                   "<feature name='LocalServer'><param name='ios-package' "
                                   "value='PLDWKWebViewEngine'/></feature>",
                                   false, "played"}),
    [](const ::testing::TestParamInfo<AutoplayCase>& param) { return std::string(param.param.name); });

#undef MEDIA_TYPES

}  // namespace
}  // namespace pallad::test
