// The local-server engine in the real web view: the app runs at its own
// origin, routes fall back to the start page, the page can switch the served
// folder, and a persisted snapshot is served again when the program is
// started again. The engine's pages cannot close the window, so each run ends
// once the pages have reported.
#include <fstream>
#include <string>
#include <vector>

#include "LocalServerPlugins.h"
#include "PLDWKWebViewEngine.h"
#include "base/Json.h"
#include "core/PLDUserDefaults.h"
#include "e2e/DesktopAppFixture.h"

namespace pallad::test {
namespace {

constexpr const char* kEngine =
    "<preference name='PalladWebViewEngine' value='PLDWKWebViewEngine'/>"
    "<feature name='LocalServer'><param name='ios-package' value='PLDWKWebViewEngine'/></feature>";

class LocalServerE2E : public DesktopAppFixture {
protected:
    LocalServerE2E() {
        registerLocalServerPluginClasses();
        PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(defaultsFile));
    }
    ~LocalServerE2E() override { PLDUserDefaults::setStandardUserDefaults(nullptr); }

    void makeApp(const std::string& config, const std::string& page, std::map<std::string, std::string> files = {}) {
        files["www/wk-plugin.js"] = checkoutFile("js/wk-plugin.js");
        makeBundle(kEngine + config, page, std::move(files));
    }

    std::vector<Json> launchProgram(std::size_t count, const std::string& key);

    // Where the program keeps its stored defaults in the data folder.
    const std::filesystem::path defaultsFile = dataHome.path() / "Library" / "Preferences" / "defaults.json";

    // An installed snapshot whose start page keeps itself for the next start
    // and reports its name.
    std::filesystem::path installSnapshot(const std::string& name) {
        const auto folder = *PLDWKWebViewEngine::snapshotsRoot() / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "pallad.js") << palladScript();
        std::ofstream(folder / "index.html")
            << bridgePage("pallad.plugins.localServer.persistServerBasePath(); report({ page: '" + name + "' });");
        return folder;
    }
};

// Reports where the page runs, what the origin answers for a route, a missing
// file, a file of the folder and a local file by its converted address, and
// whether the page itself can be scrolled.
constexpr const char* kOriginPage = R"(
async function answer(path) {
  var response = await fetch(path);
  return { status: response.status, type: response.headers.get('Content-Type'), text: await response.text() };
}
(async function () {
  var route = await answer('/settings/profile');
  var missing = await answer('/missing.png');
  var data = await answer('data.json');
  var local = await answer(Vorel.convertFileSrc(LOCAL_FILE_URL));
  report({ where: { href: location.href, server: window.WEBVIEW_SERVER_URL,
                    origin: pallad.plugins.localServer.origin() },
           route: { status: route.status, isStartPage: route.text.indexOf('LOCAL_FILE_URL') >= 0 },
           missing: { status: missing.status, type: missing.type, text: missing.text },
           data: data, local: local.text,
           overflow: getComputedStyle(document.documentElement).overflow,
           base: await pallad.plugins.localServer.getServerBasePath() });
})();
)";

TEST_F(LocalServerE2E, ThePageRunsAtTheOriginWithRoutesMissingFilesAndLocalFiles) {
    const auto local = dataHome.path() / "Documents" / "note 1.txt";
    std::ofstream(local) << "from the device";
    std::string page = kOriginPage;
    page.replace(page.find("LOCAL_FILE_URL"), 14, "'" + URL::fileURL(local).absoluteString() + "'");
    makeApp("", bridgePage(page), {{"www/data.json", "{\"n\":1}"}});
    ASSERT_EQ(runUntilReported(1), 0);

    EXPECT_EQ(reported("where"), (std::vector<Json>{{{"href", "vorel://localhost"},
                                                     {"server", "vorel://localhost"},
                                                     {"origin", "vorel://localhost"}}}));
    EXPECT_EQ(reported("route"), (std::vector<Json>{{{"status", 200}, {"isStartPage", true}}}));
    EXPECT_EQ(reported("missing"),
              (std::vector<Json>{{{"status", 404}, {"type", "image/png"}, {"text", ""}}}));
    ASSERT_EQ(reported("data").size(), 1u);
    EXPECT_EQ(reported("data")[0]["text"], "{\"n\":1}");
    EXPECT_EQ(reported("local"), std::vector<Json>{"from the device"});
    // Without "ScrollEnabled" the user cannot scroll the page itself.
    EXPECT_EQ(reported("overflow"), std::vector<Json>{"hidden"});
    EXPECT_EQ(reported("base"), std::vector<Json>{(bundle->path() / "www").string()});
}

// Starts the application program on the bundle with this test's data
// folder, as the user starts the app again, and collects the values under
// `key` that its pages report; the program is stopped once `count` came, or
// ends by itself after 30 seconds.
std::vector<Json> LocalServerE2E::launchProgram(std::size_t count, const std::string& key) {
    std::vector<Json> values;
    std::size_t reports = 0;
    runProgram({bundle->path(), "--data-dir", dataHome.path(), "--timeout", "30"}, [&](const std::string& line) {
        const auto result = resultIn(line);
        if (!result) return false;
        const Json value = Json::parse(*result, nullptr, false);
        if (value.is_object() && value.contains(key)) values.push_back(value[key]);
        return ++reports == count;
    });
    return values;
}

TEST_F(LocalServerE2E, ThePageSwitchesToASnapshotThatLaterStartsServeUntilTheBuildChanges) {
    const auto snapshot = installSnapshot("snap1");
    makeApp("", bridgePage("report({ page: 'bundle' }); pallad.plugins.localServer.setServerBasePath(" +
                           Json(snapshot.string()).dump() + ");"));
    EXPECT_EQ(launchProgram(2, "page"), (std::vector<Json>{"bundle", "snap1"}));
    EXPECT_EQ(launchProgram(1, "page"), std::vector<Json>{"snap1"});

    // What an older build left behind: this start is the first of a new one.
    PLDUserDefaults(defaultsFile).setObject("0.9", "lastBinaryVersionName");
    EXPECT_EQ(launchProgram(2, "page"), (std::vector<Json>{"bundle", "snap1"}));
}

}  // namespace
}  // namespace pallad::test
