// The system-browser view in the real engine: a page apart from the app,
// with no bridge and none of the app's cookies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "InAppBrowserPlugins.h"
#include "SystemBrowserPlugins.h"
#include "e2e/DesktopAppFixture.h"
#include "support/LoopbackHttpServer.h"

namespace pallad::test {
namespace {

class SystemBrowserE2E : public DesktopAppFixture {
protected:
    SystemBrowserE2E() {
        registerInAppBrowserPluginClasses();
        registerSystemBrowserPluginClasses();
    }
};

// "/set" gives a cookie; "/check" reports through an image whether it sees
// a bridge, and its request shows which cookies came with it.
ServerResponse answer(const ReceivedRequest& request) {
    ServerResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    if (request.target == "/set") {
        response.headers.push_back({"Set-Cookie", "fromApp=1; Path=/"});
        response.body = "<title>set</title>";
    } else if (request.target == "/check") {
        response.body = R"(<title>check</title><script>
var handlers = window.webkit && window.webkit.messageHandlers;
new Image().src = '/probe?bridge=' + !!(window.pallad || (handlers && handlers.pallad));
</script>)";
    }
    return response;
}

TEST_F(SystemBrowserE2E, ThePageSeesNoBridgeAndNoneOfTheAppsCookies) {
    LoopbackHttpServer server({}, answer);
    makeBundle(R"(
<feature name='InAppBrowser'><param name='ios-package' value='PLDWKInAppBrowser'/></feature>
<feature name='SafariViewController'><param name='ios-package' value='SafariViewController'/></feature>)",
               bridgePage(R"(
var iab = pallad.plugins.inAppBrowser;
var systemBrowser = pallad.plugins.systemBrowser;
function visit(path) {
  return new Promise(function (resolve) {
    var browser = iab.open(')" + server.url() + R"(' + path, '_blank');
    browser.on('loadstop', function () { setTimeout(function () { browser.close(); }, 300); });
    browser.on('exit', resolve);
  });
}
(async function () {
  report({ available: await systemBrowser.isAvailable() });
  await visit('set');
  var events = [];
  await new Promise(function (resolve) {
    systemBrowser.show({ url: ')" + server.url("/check") + R"(' }, function (name) {
      events.push(name);
      if (name === 'loaded') setTimeout(resolve, 500);
    });
  });
  await systemBrowser.hide();
  report({ events: events });
  // The app's own browser does carry the cookie to the same page.
  await visit('check');
  done();
})();
)"));
    EXPECT_EQ(run(60), 0);

    EXPECT_EQ(reported("available"), (std::vector<Json>{true}));
    EXPECT_EQ(reported("events"), (std::vector<Json>{Json::array({"opened", "loaded"})}));
    std::vector<std::string> checks;
    std::vector<std::string> probes;
    for (const auto& request : server.requests()) {
        if (request.target == "/check") checks.push_back(request.header("Cookie").value_or("none"));
        if (request.target.rfind("/probe", 0) == 0) probes.push_back(request.target);
    }
    // Other tests' cookies may ride along in the app's store; the system
    // browser's page gets none of them.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0], "none");
    EXPECT_NE(checks[1].find("fromApp=1"), std::string::npos);
    EXPECT_EQ(probes, (std::vector<std::string>{"/probe?bridge=false", "/probe?bridge=false"}));
}

}  // namespace
}  // namespace pallad::test
