#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <any>

#include "core/PLDNotificationCenter.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/URL.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopWebView.h"

namespace pallad::test {
namespace {

// `report` logs "RESULT <json>", `done` closes the window, `here` is the
// page's file name with its query.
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

// A page that runs `body` once the bridge is ready, with `exec`.
std::string bridgePage(const std::string& body) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"pallad.js\"></script><script>") +
           kHelpers + "document.addEventListener('deviceready', function () {\n  var exec = pallad.require('pallad/exec');\n" +
           body + "\n});</script></head><body>e2e</body></html>";
}

// Reports and closes the window: what an allowed navigation shows.
const std::string kOtherPage = plainPage("report(['loaded', here(), !!window.opener]); done();");

// ---- app-scheme requests a plugin answers

using SchemeE2E = DesktopAppFixture;

TEST_F(SchemeE2E, ALoadedPluginAnswersTheRequestsItTakes) {
    makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>)", bridgePage(R"(
  function get(path) {
    return fetch(path).then(function (r) {
      return r.text().then(function (body) { return [path, r.status, r.headers.get('Content-Type'), body.slice(0, 20)]; });
    });
  }
  get('/plugin-owned/early').then(function (early) {
    exec(function () {
      Promise.all([get('/plugin-owned/data.json'), get('/data.txt')]).then(function (later) {
        report([early].concat(later));
        done();
      });
    }, null, 'Echo', 'echo', [1]);
  });)"),
               {{"www/data.txt", "from the file"}});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(results().size(), 1u);
    // Before the plugin is loaded the route falls back to the start page.
    EXPECT_EQ(Json::parse(results()[0]), Json::parse(R"([
        ["/plugin-owned/early", 200, "text/html", "<!doctype html><html"],
        ["/plugin-owned/data.json", 200, "text/plain", "from the plugin"],
        ["/data.txt", 200, "text/plain", "from the file"]])"));
}

// ---- the navigation policy

struct NavigationCase {
    const char* name;
    std::string config;
    const char* navigation;  // script run with `target`, the link's absolute URL, and `link`
    const char* url;
    std::vector<std::string> results;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
    std::vector<std::string> handedToPlugins;  // URLs announced for plugins to open
};

std::ostream& operator<<(std::ostream& out, const NavigationCase& c) { return out << c.name; }

const std::string kFilterWithErrorPage =
    std::string(kNavigationFilterFeature) + R"(<preference name="ErrorUrl" value="error.html"/>)";
constexpr const char* kClick = "link.click();";
constexpr const char* kAssign = "location.href = target;";
constexpr const char* kStayed = R"(["stayed","index.html"])";
constexpr const char* kRefusedInternal = "ERROR Internal navigation rejected - <allow-navigation> not set for url='https://example.invalid/elsewhere'";
constexpr const char* kRefusedExternal = "ERROR External navigation rejected - <allow-intent> not set for url='https://example.invalid/elsewhere'";

const NavigationCase kNavigationCases[] = {
    {"FilterLetsALocalPageLoad", kNavigationFilterFeature, kClick, "other.html",
     {R"(["loaded","other.html",false])"}, {}, {"rejected"}, {}},
    {"FilterRefusesAnUnlistedLink", kFilterWithErrorPage, kClick, "https://example.invalid/elsewhere",
     {kStayed}, {kRefusedInternal, kRefusedExternal}, {"Failed to load", "Opening"}, {}},
    {"FilterRefusesAnUnlistedScriptNavigation", kNavigationFilterFeature, kAssign, "https://example.invalid/elsewhere",
     {kStayed}, {kRefusedInternal}, {kRefusedExternal, "Opening"}, {}},
    {"FilterHandsAnIntentLinkToTheDesktop",
     std::string(kNavigationFilterFeature) + R"(<allow-intent href="https://example.invalid/*"/>)", kClick,
     "https://example.invalid/elsewhere",
     {kStayed}, {"Opening https://example.invalid/elsewhere with the desktop's default handler"}, {"rejected"}, {}},
    {"WithoutFilterOnlyFilesLoad", "", kAssign, "https://example.invalid/elsewhere",
     {kStayed}, {}, {"rejected", "Opening"}, {"https://example.invalid/elsewhere"}},
};

class NavigationPolicyE2E : public DesktopAppFixture, public ::testing::WithParamInterface<NavigationCase> {};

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
               {{"www/other.html", kOtherPage}, {"www/error.html", plainPage("report(['error page']); done();")}});
    std::vector<std::string> handed;
    PLDNotificationCenter::defaultCenter().addObserver(
        &handed, PLDPluginHandleOpenURLNotification, nullptr,
        [&](const PLDNotification& n) { handed.push_back(std::any_cast<URL>(n.object).absoluteString()); });
    const int status = run();
    PLDNotificationCenter::defaultCenter().removeObserver(&handed);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(results(), c.results);
    for (const auto& line : c.logged) EXPECT_EQ(logs->count(line), 1u) << line;
    for (const auto& fragment : c.notLogged) EXPECT_FALSE(logs->contains(fragment)) << fragment;
    EXPECT_EQ(handed, c.handedToPlugins);
}

INSTANTIATE_TEST_SUITE_P(, NavigationPolicyE2E, ::testing::ValuesIn(kNavigationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the error page

using ErrorPageE2E = DesktopAppFixture;

TEST_F(ErrorPageE2E, AFailedLoadShowsTheErrorPageWithTheMessage) {
    makeBundle(R"(<preference name="ErrorUrl" value="error.html"/>)", plainPage("location.href = 'missing.html';"),
               {{"www/error.html", plainPage("report([here().split('?')[0], decodeURIComponent(location.search)]); done();")}});
    ASSERT_EQ(run(), 0);
    for (const auto& line : logs->lines()) std::printf("LOG %s\n", line.c_str());
}

// ---- the web content process ends

using WebProcessE2E = DesktopAppFixture;

TEST_F(WebProcessE2E, ThePageLoadsAgainAfterItsProcessEnds) {
    // The first load marks the page; the second runs a bridge call.
    makeBundle("", bridgePage(R"(
  var loads = Number(sessionStorage.getItem('loads') || 0) + 1;
  sessionStorage.setItem('loads', loads);
  report(['load', loads]);
  if (loads > 1) exec(function (echoed) { report(echoed); done(); }, null, 'Echo', 'echo', ['bridge works']);)"));
    bool killed = false;
    PLDNotificationCenter::defaultCenter().addObserver(&killed, PLDPageDidLoadNotification, nullptr, [&](const PLDNotification&) {
        if (std::exchange(killed, true)) return;
        platform::mainQueue().post("end the web process", [this] {
            auto view = std::dynamic_pointer_cast<platform::DesktopWebView>(app->viewController->webViewEngine()->engineWebView());
            webkit_web_view_terminate_web_process(view->webKitView());
        });
    });
    const int status = run();
    PLDNotificationCenter::defaultCenter().removeObserver(&killed);
    ASSERT_EQ(status, 0);
    for (const auto& line : logs->lines()) std::printf("LOG %s\n", line.c_str());
}

// ---- windows the page opens

struct WindowCase {
    const char* name;
    bool allowNewWindows;
    std::vector<std::string> results;
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.name; }

const WindowCase kWindowCases[] = {
    {"AllowedOpensASecondWebView", true, {R"(["loaded","other.html",true])", R"(["main page","index.html"])"}},
    {"NotAllowedLoadsInTheSameWebView", false, {R"(["loaded","other.html",false])"}},
};

class NewWindowE2E : public DesktopAppFixture, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(NewWindowE2E, WindowOpen) {
    const WindowCase& c = GetParam();
    makeBundle(std::string(R"(<preference name="AllowNewWindows" value=")") + (c.allowNewWindows ? "true" : "false") + R"("/>)",
               bridgePage(R"(
  var child = window.open('other.html');
  var wait = setInterval(function () {
    if (!child.closed) return;
    clearInterval(wait);
    // A round trip through the native side before reporting.
    exec(function () { report(['main page', here()]); done(); }, null, 'Echo', 'echo', []);
  }, 20);)"),
               {{"www/other.html", kOtherPage}});
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), c.results);
    for (const auto& line : logs->lines()) std::printf("LOG %s\n", line.c_str());
}

INSTANTIATE_TEST_SUITE_P(, NewWindowE2E, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pallad::test
