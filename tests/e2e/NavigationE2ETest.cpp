#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <any>
#include <cstdio>
#include <functional>
#include <ostream>

#include "core/PLDNotificationCenter.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "base/URL.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopWebView.h"
#include "support/TestPlugins.h"

namespace pallad::test {
namespace {

// `report` logs "RESULT <json>", `done` closes the window, `here` is the
// page's file name (with query and fragment).
constexpr const char* kHelpers = R"(
function report(value) { console.log('RESULT ' + JSON.stringify(value)); }
function done() { setTimeout(function () { window.close(); }, 50); }
function here() { return location.href.replace(/^.*\//, ''); }
)";

// A page without the bridge that runs `body` once loaded.
std::string plainPage(const std::string& body) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><script>") + kHelpers +
           "addEventListener('load', function () {\n" + body + "\n});</script></head><body>e2e</body></html>";
}

// What an allowed navigation shows: it reports and closes its window (only
// a window the page opened may; one with a history of pages cannot).
const std::string kOtherPage = plainPage("report(['loaded', here(), !!window.opener]); done();");
const std::string kErrorPage = plainPage("report(['error page', !!window.opener]); done();");

class NavigationFixture : public DesktopAppFixture {
protected:
    // Runs `script` in the page from outside, as the user's doing.
    void runInPage(const std::string& script) {
        app->viewController->webViewEngine()->evaluateJavaScript(script, nullptr);
    }
};

template <typename Case>
class TableE2E : public NavigationFixture, public ::testing::WithParamInterface<Case> {};

// ---- app-scheme requests a plugin takes

using SchemeE2E = DesktopAppFixture;

TEST_F(SchemeE2E, ALoadedPluginAnswersTheRequestsItTakes) {
    makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>)", bridgePage(R"(
  function get(path) {
    return fetch(path).then(function (r) {
      return r.text().then(function (body) {
        return [path, r.status, r.headers.get('Content-Type'), body.slice(0, 20)];
      });
    });
  }
  get('/plugin-owned/early').then(function (early) {
    exec(function () {
      Promise.all([get('/plugin-owned/data.json'), get('/data.txt')]).then(function (later) {
        report([early].concat(later));
        done();
      });
    }, null, 'Echo', 'echo', []);
  });)"),
               {{"www/data.txt", "from the file"}});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(results().size(), 1u);
    // Until the page first calls the plugin, the route falls back to the
    // start page.
    EXPECT_EQ(Json::parse(results()[0]), Json::parse(R"([
        ["/plugin-owned/early", 200, "text/html", "<!doctype html><html"],
        ["/plugin-owned/data.json", 200, "text/plain", "from the plugin"],
        ["/data.txt", 200, "text/plain", "from the file"]])"));
}

// ---- the navigation policy

struct NavigationCase {
    const char* name;
    std::string config;
    const char* navigation;  // script that navigates, with `link` and its absolute URL `target`
    const char* url;
    std::vector<std::string> results;
    std::vector<std::string> logged;     // each exactly once
    std::vector<std::string> notLogged;  // fragments
    std::vector<std::string> handedToPlugins;  // URLs announced for plugins to open
};

std::ostream& operator<<(std::ostream& out, const NavigationCase& c) { return out << c.name; }

const std::string kFilter = kNavigationFilterFeature;
constexpr const char* kClick = "link.click();";
constexpr const char* kAssign = "location.href = target;";
constexpr const char* kElsewhere = "https://example.invalid/elsewhere";
constexpr const char* kStayed = R"(["stayed","index.html"])";
constexpr const char* kNoNavigationEntry =
    "ERROR Internal navigation rejected - <allow-navigation> not set for url='https://example.invalid/elsewhere'";
constexpr const char* kNoIntentEntry =
    "ERROR External navigation rejected - <allow-intent> not set for url='https://example.invalid/elsewhere'";

const NavigationCase kNavigationCases[] = {
    {"FilterLetsAFilePageLoad", kFilter, kClick, "other.html",
     {R"(["loaded","other.html",false])"}, {}, {"rejected"}, {}},
    {"FilterLetsAnAppSchemePageLoad", kFilter + R"(<preference name="scheme" value="app"/>)", kClick, "other.html",
     {R"(["loaded","other.html",false])"}, {}, {"rejected"}, {}},
    // A refused navigation is no failed load: the error page stays away.
    {"FilterRefusesAnUnlistedLink", kFilter + R"(<preference name="ErrorUrl" value="error.html"/>)", kClick, kElsewhere,
     {kStayed}, {kNoNavigationEntry, kNoIntentEntry}, {"Failed to load", "Opening"}, {}},
    {"FilterRefusesAnUnlistedScriptNavigation", kFilter, kAssign, kElsewhere,
     {kStayed}, {kNoNavigationEntry}, {kNoIntentEntry, "Opening"}, {}},
    {"FilterHandsAnIntentLinkToTheDesktop", kFilter + R"(<allow-intent href="https://example.invalid/*"/>)", kClick,
     kElsewhere, {kStayed}, {"Opening https://example.invalid/elsewhere with the desktop's default handler"},
     {"rejected"}, {}},
    {"WithoutFilterOtherURLsAreHandedToPlugins", "", kAssign, kElsewhere,
     {kStayed}, {}, {"rejected", "Opening"}, {kElsewhere}},
};

using NavigationPolicyE2E = TableE2E<NavigationCase>;

TEST_P(NavigationPolicyE2E, Navigates) {
    const NavigationCase& c = GetParam();
    // The page reports that it stayed when, after a while, it is still
    // there and has not begun to unload.
    makeBundle(c.config, plainPage(std::string(R"(
  var leaving = false;
  addEventListener('beforeunload', function () { leaving = true; });
  var link = document.createElement('a');
  link.href = ')") + c.url + R"(';
  link.textContent = 'go';
  document.body.appendChild(link);
  var target = link.href;
  )" + c.navigation + R"(
  setTimeout(function () { if (!leaving) { report(['stayed', here()]); done(); } }, 500);)"),
               {{"www/other.html", kOtherPage}, {"www/error.html", kErrorPage}});
    std::vector<std::string> handed;
    PLDNotificationCenter::defaultCenter().addObserver(
        &handed, PLDPluginHandleOpenURLNotification, nullptr,
        [&](const PLDNotification& n) { handed.push_back(std::any_cast<URL>(n.object).absoluteString()); });
    const int status = runUntilReported(c.results.size());
    PLDNotificationCenter::defaultCenter().removeObserver(&handed);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(results(), c.results);
    for (const auto& line : c.logged) EXPECT_EQ(logs->count(line), 1u) << line;
    for (const auto& fragment : c.notLogged) EXPECT_FALSE(logs->contains(fragment)) << fragment;
    EXPECT_EQ(handed, c.handedToPlugins);
}

INSTANTIATE_TEST_SUITE_P(, NavigationPolicyE2E, ::testing::ValuesIn(kNavigationCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- the error page

using ErrorPageE2E = NavigationFixture;

TEST_F(ErrorPageE2E, AFailedLoadShowsTheErrorPageWithTheMessage) {
    makeBundle(R"(<preference name="ErrorUrl" value="error.html"/>)", plainPage("location.href = 'missing.html';"),
               {{"www/error.html", plainPage("report([location.pathname, decodeURIComponent(location.search)]);")}});
    ASSERT_EQ(runUntilReported(1), 0);
    constexpr std::string_view kPrefix = "Failed to load webpage with error: ";
    std::vector<std::string> failures;
    for (const auto& line : logs->lines())
        if (line.rfind(kPrefix, 0) == 0) failures.push_back(line);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("missing.html"), std::string::npos) << failures[0];
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(Json::parse(results()[0]),
              Json::array({(bundle->path() / "www/error.html").string(), "?error=" + failures[0]}));
}

// ---- the web content process ends

using WebProcessE2E = NavigationFixture;

TEST_F(WebProcessE2E, ThePageLoadsAgainAfterItsProcessEnds) {
    // The first load marks its address; the bridge works in the second.
    makeBundle("", bridgePage(R"(
  exec(report, null, 'Echo', 'echo', [here()]);
  if (!location.hash) location.hash = 'again';)"));
    onReported(1, [this] {
        auto engine = app->viewController->webViewEngine();
        auto view = std::dynamic_pointer_cast<platform::DesktopWebView>(engine->engineWebView());
        ASSERT_TRUE(view);
        webkit_web_view_terminate_web_process(view->webKitView());
    });
    ASSERT_EQ(runUntilReported(2), 0);
    EXPECT_EQ(results(), (std::vector<std::string>{R"("index.html")", R"("index.html#again")"}));
}

// ---- windows the page opens

struct WindowCase {
    const char* name;
    std::string config;
    const char* url;
    std::vector<std::string> results;
    int mainPluginResets;  // of the plugins the main page loaded
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.name; }

const std::string kNewWindows = R"(<preference name="AllowNewWindows" value="true"/>)";

const WindowCase kWindowCases[] = {
    {"AllowedOpensASecondWebView", kNewWindows, "other.html",
     {R"("ready")", R"(["opened",true])", R"(["loaded","other.html",true])", R"(["main page","index.html"])"}, 0},
    {"NotAllowedLoadsInTheSameWebView", "", "other.html",
     {R"("ready")", R"(["opened",false])", R"(["loaded","other.html",false])"}, 1},
    // The second web view's failed load shows the error page there.
    {"AllowedShowsTheErrorPageInTheSecondWebView",
     kNewWindows + R"(<preference name="ErrorUrl" value="error.html"/>)", "missing.html",
     {R"("ready")", R"(["opened",true])", R"(["error page",true])", R"(["main page","index.html"])"}, 0},
};

using NewWindowE2E = TableE2E<WindowCase>;

TEST_P(NewWindowE2E, WindowOpen) {
    const WindowCase& c = GetParam();
    // The test opens the window from outside the page: without a user's
    // gesture the engine blocks window.open().
    makeBundle(c.config, bridgePage(std::string(R"(
  window.openChild = function () {
    var child = window.open(')") + c.url + R"(');
    report(['opened', !!child]);
    var wait = setInterval(function () {
      if (!child || !child.closed) return;
      clearInterval(wait);
      // A round trip through the native side before reporting.
      exec(function () { report(['main page', here()]); done(); }, null, 'Echo', 'echo', []);
    }, 20);
  };
  exec(function () { report('ready'); }, null, 'Echo', 'echo', []);)"),
               {{"www/other.html", kOtherPage}, {"www/error.html", kErrorPage}});
    onReported(1, [this] { runInPage("openChild()"); });
    ASSERT_EQ(runUntilReported(c.results.size()), 0);
    EXPECT_EQ(results(), c.results);
    auto echo = std::dynamic_pointer_cast<TestEchoPlugin>(app->viewController->getCommandInstance("Echo"));
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->resets, c.mainPluginResets);
}

INSTANTIATE_TEST_SUITE_P(, NewWindowE2E, ::testing::ValuesIn(kWindowCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pallad::test
