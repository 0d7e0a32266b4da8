// The in-app browser in the real engine, on pages of a loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "BrowserScripts.h"
#include "InAppBrowserPlugins.h"
#include "base/Json.h"
#include "e2e/DesktopAppFixture.h"
#include "support/LoopbackHttpServer.h"

namespace pallad::test {
namespace {

class InAppBrowserE2E : public DesktopAppFixture {
protected:
    InAppBrowserE2E() { registerInAppBrowserPluginClasses(); }

    bool logged(const std::string& text) const {
        const auto lines = logs->lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
};

// The browser's page tells what it can see, then tries to answer a callback
// of the app with a made-up token.
constexpr const char* kBrowserPage = R"(<!doctype html><title>Browser page</title><script>
var post = window.webkit.messageHandlers.pallad_iab;
post.postMessage(JSON.stringify({
  bridge: typeof window.pallad !== 'undefined' || 'pallad' in window.webkit.messageHandlers
}));
post.postMessage({ id: 'InAppBrowser2', d: '["forged"]' });
</script><p>elsewhere</p>)";

constexpr const char* kConfig = R"(
<feature name='InAppBrowser'><param name='ios-package' value='PLDWKInAppBrowser'/></feature>)";

TEST_F(InAppBrowserE2E, APageOpensInTheBrowserAnswersInjectionsAndPostsMessagesUntilItCloses) {
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        ServerResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = kBrowserPage;
        return response;
    });
    const std::string page = server.url("/page");
    makeBundle(kConfig, bridgePage(R"(
var iab = pallad.plugins.inAppBrowser;
var events = [];
var injected = false;
var browser = iab.open(')" + page + R"(', '_blank', 'location=yes');
['loadstart', 'loadstop', 'loaderror'].forEach(function (type) {
  browser.on(type, function (event) { events.push(type + ' ' + event.url); });
});
browser.on('message', function (event) { report({ message: event.data }); });
browser.on('loadstop', async function () {
  if (injected) return;
  injected = true;
  report({ value: await browser.executeScript({ code: '1 + 1' }) });
  try {
    await browser.executeScript({ code: 'throw new Error("boom")' });
  } catch (error) {
    report({ thrown: String(error.message) });
  }
  report({ title: await browser.executeScript({ code: 'document.title' }) });
  browser.close();
});
browser.on('exit', function () { report({ events: events }); done(); });
)"));
    EXPECT_EQ(run(60), 0);

    EXPECT_EQ(reported("value"), (std::vector<Json>{2}));
    ASSERT_EQ(reported("thrown").size(), 1u);
    EXPECT_NE(reported("thrown")[0].get<std::string>().find("boom"), std::string::npos);
    EXPECT_EQ(reported("title"), (std::vector<Json>{"Browser page"}));
    EXPECT_EQ(reported("message"), (std::vector<Json>{{{"bridge", false}}}));
    EXPECT_EQ(reported("events"), (std::vector<Json>{Json::array({"loadstart " + page, "loadstop " + page})}));
    EXPECT_TRUE(logged(browser::kUnknownTokenLogLine));
}

// Pages of the server: "/" links to "/next", opens "/popup" in a new window
// and posts a form to "/form"; "/session" and "/kept" set a session cookie
// and a lasting one.
ServerResponse site(const ReceivedRequest& request) {
    ServerResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    if (request.target == "/session") response.headers.push_back({"Set-Cookie", "session=1; Path=/"});
    if (request.target == "/kept") {
        response.headers.push_back({"Set-Cookie", "kept=1; Path=/; Max-Age=3600"});
    }
    response.body = "<title>" + request.target + "</title><form method=post action=/form></form>";
    return response;
}

TEST_F(InAppBrowserE2E, BeforeloadHoldsGetsNewWindowsStayAndSessionCookiesAreCleared) {
    LoopbackHttpServer server({}, site);
    makeBundle(kConfig, bridgePage(R"JS(
var iab = pallad.plugins.inAppBrowser;
var server = ')JS" + server.url() + R"JS(';
var events = [];
function visit(path, options) {
  return new Promise(function (resolve) {
    var browser = iab.open(server + path, '_blank', options || '');
    browser.on('loadstop', function () { browser.close(); });
    browser.on('exit', resolve);
  });
}
(async function () {
  await visit('session');
  await visit('kept');
  var browser = iab.open(server + 'start', '_blank', 'beforeload=get,clearsessioncache=yes');
  var step = 0;
  browser.on('loadstart', function (e) { events.push('loadstart ' + e.url.replace(server, '/')); });
  browser.on('beforeload', function (e) {
    events.push('beforeload ' + e.url.replace(server, '/'));
    browser.loadAfterBeforeload(e.url);
  });
  browser.on('loadstop', async function (e) {
    events.push('loadstop ' + e.url.replace(server, '/'));
    step++;
    if (step === 1) {
      browser.hide();
      browser.show();
      browser.executeScript({ code: "window.open('" + server + "popup', '_blank')" });
    } else if (step === 2) {
      browser.executeScript({ code: 'document.forms[0].submit()' });
    } else {
      browser.close();
    }
  });
  browser.on('exit', function () { report({ events: events }); done(); });
})();
)JS"));
    EXPECT_EQ(run(60), 0);

    EXPECT_EQ(reported("events"), (std::vector<Json>{Json::array({
                                      "beforeload /start", "loadstart /start", "loadstop /start",
                                      "beforeload /popup", "loadstart /popup", "loadstop /popup",
                                      "loadstart /form", "loadstop /form"})}));
    std::map<std::string, std::string> cookies;
    std::vector<std::string> methods;
    for (const auto& request : server.requests()) {
        cookies[request.target] = request.header("Cookie").value_or("none");
        methods.push_back(request.method + " " + request.target);
    }
    // The session cookie was gone before the first page loaded; the lasting one stays.
    EXPECT_NE(cookies["/start"].find("kept=1"), std::string::npos);
    EXPECT_EQ(cookies["/start"].find("session=1"), std::string::npos);
    EXPECT_NE(cookies["/kept"].find("session=1"), std::string::npos);
    EXPECT_EQ(methods, (std::vector<std::string>{"GET /session", "GET /kept", "GET /start", "GET /popup", "POST /form"}));
}

}  // namespace
}  // namespace pallad::test
