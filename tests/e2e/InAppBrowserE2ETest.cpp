// The in-app browser in the real engine, on pages of a loopback server.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace pallad::test
