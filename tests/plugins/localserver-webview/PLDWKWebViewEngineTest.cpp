/*
 * Runs the local server engine inside a simulated app and checks what its origin serves, which
 * folder it serves from, and what survives a relaunch. start() writes a bundle and launches it;
 * the tests then request addresses through the page, post bridge commands, and read the stored
 * defaults. The data home and the defaults file outlive each start(), so a second start() sees
 * what the first one stored, while the app and the defaults object are made anew. Commands run the
 * loop until it is idle, so their effects can be checked on the next line.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "LocalServerPlugins.h"
#include "base/JsonText.h"
#include "PLDWKWebViewEngine.h"
#include "VRLAssetHandler.h"
#include "core/PLDUserDefaults.h"
#include "support/AppFixture.h"

namespace pallad::test {
namespace {

constexpr const char* kEngine = R"(<preference name="PalladWebViewEngine" value="PLDWKWebViewEngine"/>
    <feature name="LocalServer"><param name="ios-package" value="PLDWKWebViewEngine"/></feature>)";

// Makes the Info.plist entries that tell builds apart: `code` becomes CFBundleVersion and `name`
// CFBundleShortVersionString. The display name "Shop" is what the load failure alert later shows
// as its title.
std::string build(const std::string& code, const std::string& name) {
    return "<key>CFBundleDisplayName</key><string>Shop</string><key>CFBundleVersion</key><string>" + code +
           "</string><key>CFBundleShortVersionString</key><string>" + name + "</string>";
}

// Shares one data home and one defaults file between all starts of a test. Anything that should
// look like a relaunch has to go through start(), not through a second launch() on the running
// app.
class LocalServerEngine : public AppFixture {
protected:
    // The plugin classes are registered before any launch, so that the names in kEngine can be
    // resolved. defaultsFile is already initialised here, because member initialisers run before
    // the constructor's body.
    LocalServerEngine() {
        registerLocalServerPluginClasses();
        PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(defaultsFile));
    }
    // The app goes first, while the standard defaults it may still use are in place; after that
    // the process no longer refers to this test's file.
    ~LocalServerEngine() override {
        app.reset();
        PLDUserDefaults::setStandardUserDefaults(nullptr);
    }

    // Starts (again) with the bundle of that build: the same data home and
    // stored defaults as the starts before, as after a relaunch.
    void start(const std::string& config = "", const std::string& info = build("7", "1.0")) {
        // The old app is gone before its defaults are replaced. The new object is built over the
        // same file, so a value the next launch sees has to have reached the disk and not just the
        // memory of the start before.
        app.reset();
        PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(defaultsFile));
        makeBundle(kEngine + config, info,
                   {{"www/index.html", "bundle index"}, {"www/app.js", "bundle js"}, {"www/wk-plugin.js", "// wk"}});
        launch();
    }

    // The cast is to a reference, so it throws std::bad_cast if the launch picked another engine,
    // instead of handing out a wrong object.
    PLDWKWebViewEngine& engine() {
        return dynamic_cast<PLDWKWebViewEngine&>(*controller().webViewEngine());
    }
    // Folds body and status into one text to compare: a 200 gives its body, another status gives
    // "(404)" and the like, and no answer at all gives "(0)". A partial answer would read "(206)",
    // which is why the range test asks the page directly.
    std::string served(const std::string& url) {
        auto answer = page().request(url);
        return answer && answer->status == 200 ? answer->body : "(" + std::to_string(answer ? answer->status : 0) + ")";
    }
    // Posts the bridge's message of callback id, plugin, action and arguments. Tests that look at
    // answers pass a callback id of their own for each command, which keeps the answers apart.
    void command(const std::string& action, Json args, const char* callbackId = "LocalServer1") {
        page().postMessage("pallad", Json::array({callbackId, "LocalServer", action, std::move(args)}));
        sim.runUntilIdle();
    }
    // Writes a folder that can be served under the snapshots root. With `withIndex` false it holds
    // just app.js, which makes it a snapshot that exists but has no start page. The streams are
    // temporaries, closed at the end of their statements, so the files are complete on return.
    std::filesystem::path snapshot(const std::string& name, bool withIndex = true) {
        const auto folder = *PLDWKWebViewEngine::snapshotsRoot() / name;
        std::filesystem::create_directories(folder);
        if (withIndex) std::ofstream(folder / "index.html") << name + " index";
        std::ofstream(folder / "app.js") << name + " js";
        return folder;
    }
    std::optional<std::string> stored(const char* key) {
        return PLDUserDefaults::standardUserDefaults()->stringForKey(key);
    }

    std::filesystem::path defaultsFile = dataHome.path() / "Library" / "Preferences" / "defaults.json";
};

TEST_F(LocalServerEngine, ServesTheBundleAtItsOriginWithItsScriptsAndSettings) {
    start();
    EXPECT_TRUE(logs->contains("Using Vorel WKWebView"));
    ASSERT_EQ(page().loads().size(), 1u);
    EXPECT_EQ(page().loads()[0].url, "vorel://localhost");
    EXPECT_EQ(served("vorel://localhost/app.js"), "bundle js");
    // Neither this path nor missing.png is in the bundle. The one without a file extension is
    // taken for a route of the page and gets the start page; the one that names a file gets a 404.
    EXPECT_EQ(served("vorel://localhost/settings/profile"), "bundle index");
    EXPECT_EQ(served("vorel://localhost/missing.png"), "(404)");
    EXPECT_EQ(controller().appScheme(), "vorel");

    ASSERT_FALSE(page().userScripts.empty());
    // The line break between the two parts matters: this wk-plugin.js ends in a line comment,
    // which would otherwise swallow the assignment of the server address.
    EXPECT_EQ(page().userScripts[0].source, "// wk\nwindow.WEBVIEW_SERVER_URL = \"vorel://localhost\";");
    EXPECT_FALSE(page().userScripts[0].allFrames);

    const auto& settings = page().settings();
    EXPECT_FALSE(settings.scrollEnabled);
    EXPECT_TRUE(settings.allowsInlineMediaPlayback);
    EXPECT_EQ(settings.mediaTypesRequiringUserAction, platform::MediaTypes::None);
    EXPECT_FALSE(settings.allowsLinkPreview);
}

TEST_F(LocalServerEngine, OriginFollowsTheSchemeAndHostPreferencesAndFileURLsAreRewritten) {
    start(R"(<preference name="iosScheme" value="https"/><preference name="Hostname" value="shop.local"/>
             <preference name="ScrollEnabled" value="true"/><content src="index.html?tab=2#top"/>)");
    // The host preference is taken, but the scheme stays "vorel" although "https" was asked for:
    // WebKit handles https itself and accepts no custom handler for it. Of the start page's
    // address, "index.html" is dropped while the query and the fragment are kept.
    EXPECT_EQ(page().loads()[0].url, "vorel://shop.local?tab=2#top");
    EXPECT_TRUE(page().settings().scrollEnabled);
    // Files of the served folder by their path, other files by the route to any file.
    engine().loadRequest({URL::fileURL(bundle->path() / "www" / "app.js"), 60, {}});
    engine().loadRequest({URL::fileURL("/etc/hosts"), 60, {}});
    EXPECT_EQ(page().loads()[1].url, "vorel://shop.local/app.js");
    EXPECT_EQ(page().loads()[2].url, "vorel://shop.local/_app_file_/etc/hosts");
}

TEST_F(LocalServerEngine, FolderCommandsSwitchWhatIsServedAndAnswerOnlyTheQuestion) {
    start();
    const auto www = (bundle->path() / "www").string();
    command("getServerBasePath", Json::array());
    EXPECT_TRUE(page().evaluatedScripts().back().find(scriptLiteral(www)) != std::string::npos)
        << page().evaluatedScripts().back();

    // Clears the answer of getServerBasePath, so that the check for no scripts further down covers
    // just the commands that follow.
    page().clearScripts();
    // A number is no folder path: the command is logged and dropped, and the count of loads stays
    // at 1 because the page is not reloaded.
    command("setServerBasePath", Json::array({42}), "LocalServer2");
    EXPECT_TRUE(logs->contains("PLDWKWebViewEngine: setServerBasePath needs a folder path as text; the served folder stays " + www));
    EXPECT_EQ(page().loads().size(), 1u);

    const auto v2 = snapshot("v2");
    command("setServerBasePath", Json::array({v2.string()}), "LocalServer3");
    // The switch holds from the next request on, and it also loads the origin again, which brings
    // the loads from 1 to 2.
    EXPECT_EQ(served("vorel://localhost/app.js"), "v2 js");
    ASSERT_EQ(page().loads().size(), 2u);
    EXPECT_EQ(page().loads()[1].url, "vorel://localhost");
    command("persistServerBasePath", Json::array(), "LocalServer4");
    // Just the folder's last name is stored, not its path. The next start joins it to the
    // snapshots root, so the value still fits if the data home lies elsewhere by then.
    EXPECT_EQ(stored("serverBasePath"), "v2");
    EXPECT_TRUE(page().evaluatedScripts().empty()) << "setServerBasePath and persistServerBasePath never answer";

    // The bundle's folder persisted is "nothing stored", never a snapshot named "www".
    command("setServerBasePath", Json::array({www}), "LocalServer5");
    command("persistServerBasePath", Json::array(), "LocalServer6");
    EXPECT_EQ(stored("serverBasePath"), "");
}

TEST_F(LocalServerEngine, TheOriginAnswersAByteRangeWithThatPart) {
    start();
    // "bundle js" has 9 bytes, numbered 0 to 8. The open range from 7 therefore covers bytes 7 and
    // 8, "js", and since both ends of a range are inclusive the header reads "7-8/9".
    auto answer = page().request("vorel://localhost/app.js", false, {{"Range", "bytes=7-"}});
    ASSERT_TRUE(answer && answer->answered);
    EXPECT_EQ(answer->status, 206);
    EXPECT_EQ(answer->body, "js");
    // The headers are compared as a list of pairs, so their order counts as well as their values.
    EXPECT_EQ(answer->headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"Content-Type", "text/javascript"},
                                   {"Cache-Control", "no-cache"},
                                   {"Accept-Ranges", "bytes"},
                                   {"Content-Range", "bytes 7-8/9"}}));
}

// The desktop's media server serves what the origin would: the file of the
// served folder, the start page for routes, a converted file's path.
TEST_F(LocalServerEngine, TheFileForAnAddressFollowsTheServedFolder) {
    const std::filesystem::path www = "/bundle/www";
    // The test creates none of the files it names, so the results come from the address and the
    // asset path alone.
    VRLAssetHandler handler(www.string(), "vorel");
    EXPECT_EQ(handler.localFileFor("vorel://localhost/media/a.ogg"), www / "media" / "a.ogg");
    EXPECT_EQ(handler.localFileFor("vorel://localhost/settings"), www / "index.html");
    // What follows the route's prefix is an absolute path outside the served folder. It is
    // percent-decoded, so "%20" becomes a space.
    EXPECT_EQ(handler.localFileFor("vorel://localhost/_app_file_/var/data/clip%201.wav"),
              std::filesystem::path("/var/data/clip 1.wav"));
    // "%2e%2e" decodes to "..", which would lead to /bundle/secret.wav, outside the served folder.
    // Escapes have to be decoded before the path is judged, or this address would pass as a plain
    // folder name.
    EXPECT_EQ(handler.localFileFor("vorel://localhost/%2e%2e/secret.wav"), std::nullopt);
    EXPECT_EQ(handler.localFileFor("app://localhost/media/a.ogg"), std::nullopt);
    handler.setAssetPath("/snapshots/v2");
    EXPECT_EQ(handler.localFileFor("vorel://localhost/media/a.ogg"), std::filesystem::path("/snapshots/v2/media/a.ogg"));
}

TEST_F(LocalServerEngine, APersistedSnapshotServesTheNextStartsOfTheSameBuildOnly) {
    start();
    EXPECT_EQ(stored("lastBinaryVersionCode"), "7");
    EXPECT_EQ(stored("lastBinaryVersionName"), "1.0");
    command("setServerBasePath", Json::array({snapshot("snap42").string()}));
    command("persistServerBasePath", Json::array());

    // The same build as before, 7 and 1.0, so the stored name "snap42" is still valid and is
    // joined to the snapshots root.
    start();
    EXPECT_EQ(engine().basePath(), (*PLDWKWebViewEngine::snapshotsRoot() / "snap42").string());
    EXPECT_EQ(served("vorel://localhost/"), "snap42 index");

    // "DisableDeploy" serves the bundle and leaves the stored build alone.
    start(R"(<preference name="DisableDeploy" value="true"/>)", build("8", "1.1"));
    EXPECT_EQ(served("vorel://localhost/"), "bundle index");
    EXPECT_EQ(stored("lastBinaryVersionCode"), "7");
    EXPECT_EQ(stored("serverBasePath"), "snap42");

    // A new build (either entry) forgets the snapshot.
    start("", build("7", "1.1"));
    // The stored build is still 7 and 1.0, because the start with "DisableDeploy" did not record 8
    // and 1.1. This start differs from it in the version name alone, and that is enough.
    EXPECT_EQ(served("vorel://localhost/"), "bundle index");
    EXPECT_EQ(stored("serverBasePath"), "");
    EXPECT_EQ(stored("lastBinaryVersionName"), "1.1");
}

TEST_F(LocalServerEngine, ABrokenStoredSnapshotFallsBackToTheBundle) {
    start();
    // Three ways to be unservable: ".." would leave the snapshots root, "gone" has no folder, and
    // "noindex" has a folder without a start page.
    for (const std::string name : {"..", "gone", "noindex"}) {
        if (name == "noindex") snapshot(name, false);
        // Written straight to the defaults, past persistServerBasePath. The build does not change
        // between these starts, so the name is refused for what it is and not forgotten because of
        // a new build.
        PLDUserDefaults::standardUserDefaults()->setObject(name, "serverBasePath");
        start();
        EXPECT_EQ(served("vorel://localhost/"), "bundle index") << name;
        EXPECT_TRUE(logs->contains("Local server: the stored snapshot \"" + name +
                                   "\" cannot be served; serving the app's own files"))
            << name;
    }
}

TEST_F(LocalServerEngine, SystemSchemesGoToTheDesktopAndFailedLoadsAreAnnounced) {
    start(R"(<feature name="IntentAndNavigationFilter"><param name="ios-package" value="PLDIntentAndNavigationFilter"/>
             <param name="onload" value="true"/></feature><allow-navigation href="tel:*"/>)");
    // False means the page itself does not navigate; the address has been handed to the desktop
    // instead.
    EXPECT_FALSE(page().navigateFromPage("tel:+4930123", platform::NavigationType::LinkActivated));
    EXPECT_EQ(sim.application().openedExternally, std::vector<std::string>{"tel:+4930123"});
    EXPECT_TRUE(page().navigateFromPage("vorel://localhost/next", platform::NavigationType::LinkActivated));

    // A cancelled load is no failure to the user, so no alert may appear. The next failure, which
    // is not marked as cancelled, has to show one.
    page().failNavigation({.code = 302, .description = "stopped", .cancelled = true});
    EXPECT_FALSE(sim.alerts().hasPending());
    page().failNavigation({-1, "boom"});
    ASSERT_TRUE(sim.alerts().hasPending());
    EXPECT_EQ(sim.alerts().current().title, "Shop");
    EXPECT_EQ(sim.alerts().current().message, "Failed to load webpage with error: boom");
    ASSERT_EQ(sim.alerts().current().buttons.size(), 1u);
    EXPECT_EQ(sim.alerts().current().buttons[0].label, "OK");
    sim.alerts().answer(0);
}

TEST_F(LocalServerEngine, WithoutANavigationPluginTheOriginStillLoads) {
    start();
    // With no plugin to ask, the engine's own rule decides: addresses of its origin load, others
    // are refused.
    EXPECT_TRUE(page().navigateFromPage("vorel://localhost/next", platform::NavigationType::LinkActivated));
    EXPECT_FALSE(page().navigateFromPage("https://example.org/", platform::NavigationType::LinkActivated));
}

TEST_F(LocalServerEngine, StopScrollPinsThePageAndCallsItsHook) {
    start();
    page().clearScripts();
    EXPECT_TRUE(page().postMessage("stopScroll", Json::object()));
    EXPECT_TRUE(logs->contains("PLDWKWebViewEngine: handleStopScroll"));
    // The order is part of the check: the page is first pinned to its current position, and the
    // hook fires after that.
    EXPECT_EQ(page().evaluatedScripts(),
              (std::vector<std::string>{"window.scrollTo(window.scrollX, window.scrollY)", "window.VorelStopScroll.fire()"}));
}

}  // namespace
}  // namespace pallad::test
