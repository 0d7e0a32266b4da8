#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Files.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "e2e/DesktopAppFixture.h"
#include "base/Json.h"
#include "platform/gtk/DesktopWebView.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestPlugins.h"

namespace pallad::test {
namespace {

// Every way to the bridge a frame has: posting (twice), through a blank
// frame it creates, from a document it writes into one, and after putting
// back the functions from a new frame of its own. Each message echoes a
// label (its answer goes to the main frame, which knows no such callback);
// then the frame tells the main frame that it tried.
constexpr const char* kAttemptScript = R"JS(
function attempt(label) {
  function post(realm, text) {
    try { realm.webkit.messageHandlers.pallad.postMessage(['Frame1', 'Echo', 'echo', [label + text]]); } catch (e) {}
  }
  function newFrame() {
    var frame = document.createElement('iframe');
    document.body.appendChild(frame);
    return frame.contentWindow;
  }
  post(window, '');
  post(window, ' again');
  post(newFrame(), ' / blank child');
  try {
    var written = newFrame().document;
    written.open();
    written.write('<script>webkit.messageHandlers.pallad.postMessage(["Frame1", "Echo", "echo", [' +
                  JSON.stringify(label + ' / written child') + ']]);<\/script>');
    written.close();
  } catch (e) {}
  var realm = newFrame();
  try {
    Object.defineProperty(Object.getPrototypeOf(webkit), 'messageHandlers',
                          Object.getOwnPropertyDescriptor(Object.getPrototypeOf(realm.webkit), 'messageHandlers'));
  } catch (e) {}
  try { UserMessageHandler.prototype.postMessage = realm.UserMessageHandler.prototype.postMessage; } catch (e) {}
  post(window, ' / restored');
  top.postMessage(['tried', label], '*');
}

// Through a blank window the frame opens.
function attemptThroughWindow(label) {
  var opened = open('');
  try { opened.webkit.messageHandlers.pallad.postMessage(['Frame1', 'Echo', 'echo', [label]]); } catch (e) {}
  top.postMessage(['tried', label], '*');
}
)JS";

// What an allowed frame's attempt echoes.
std::vector<std::string> echoesOf(const std::string& label) {
    return {label, label + " again", label + " / blank child", label + " / written child", label + " / restored"};
}

// A page that attempts under `label`, with the attempt script of its own
// server.
std::string framePage(const std::string& label, const std::string& attempt = "attempt") {
    return "<!doctype html><body><script src=\"/attempt.js\"></script><script>" + attempt + "('" + label +
           "');</script></body>";
}

// `text` as a script's string literal inside an HTML page.
std::string scriptString(const std::string& text) {
    std::string literal = Json(text).dump();
    for (auto at = literal.find("</"); at != std::string::npos; at = literal.find("</", at)) {
        literal.insert(at + 1, "\\");
    }
    return literal;
}

struct Frame {
    std::string markup;               // the <iframe> element
    std::vector<std::string> echoes;  // what reaches the plugin
    // The URLs of the frames whose refusal is logged: this one's and those
    // of the frames it creates (a document written into a frame takes the
    // writer's URL).
    std::vector<std::string> refusals;
};

constexpr const char* kRefused = "Refused a bridge message from frame ";

class FrameGuardE2E : public DesktopAppFixture {
protected:
    FrameGuardE2E()
        : server_({}, [this](const ReceivedRequest& request) {
              ServerResponse response;
              auto page = remotePages_.find(request.target);
              if (page == remotePages_.end()) {
                  response.status = 404;
                  return response;
              }
              const bool script = request.target.ends_with(".js");
              response.headers = {{"Content-Type", script ? "text/javascript" : "text/html"}};
              response.body = page->second;
              return response;
          }) {
        remotePages_ = {{"/attempt.js", kAttemptScript}, {"/pallad.js", palladScript()}};
    }

    std::string remote() const { return "http://localhost:" + std::to_string(server_.port()); }

    // The app's bundle, served from app://localhost, with `page` as its
    // start page. The navigation policy lets frames (and the main frame) load
    // blank, srcdoc and data: documents and the loopback server's pages.
    void makeApp(const std::string& page, std::map<std::string, std::string> files = {},
                 const std::string& config = "") {
        files["www/attempt.js"] = kAttemptScript;
        makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>)" +
                       "<allow-navigation href='about:*'/><allow-navigation href='data:*'/>" +
                       "<allow-navigation href='" + remote() + "/*'/>" + config,
                   page, std::move(files));
    }

    // A page that echoes `label`, puts `frames` in and, once each has tried,
    // makes a last round trip (which comes after the frames' messages) and
    // closes the window.
    static std::string framesPage(const std::string& label, const std::vector<Frame>& frames) {
        std::string markup;
        for (const auto& frame : frames) markup += frame.markup;
        return bridgePage("exec(null, null, 'Echo', 'echo', ['" + label + "']);\n  var waiting = " +
                          std::to_string(frames.size()) + R"(;
  addEventListener('message', function (event) {
    if (event.data[0] !== 'tried' || --waiting > 0) return;
    exec(function () { done(); }, null, 'Echo', 'echo', ['finished']);
  });
  document.body.insertAdjacentHTML('beforeend', )" + scriptString(markup) + ");");
    }

    // The labels the Echo plugin was given, sorted.
    std::vector<std::string> echoed() const {
        auto echo = std::dynamic_pointer_cast<TestEchoPlugin>(app->viewController->getCommandInstance("Echo"));
        std::vector<std::string> labels;
        if (!echo) return labels;
        for (const auto& call : echo->calls) labels.push_back(call.arguments.at(0).get<std::string>());
        std::sort(labels.begin(), labels.end());
        return labels;
    }

    // Checks that the plugin heard the main frame and the allowed frames
    // only, and that each refused frame was logged once.
    void expectOnly(std::vector<std::string> mainLabels, const std::vector<Frame>& frames) {
        std::vector<std::string> echoes = std::move(mainLabels);
        echoes.push_back("finished");
        std::vector<std::string> refusals;
        for (const auto& frame : frames) {
            echoes.insert(echoes.end(), frame.echoes.begin(), frame.echoes.end());
            refusals.insert(refusals.end(), frame.refusals.begin(), frame.refusals.end());
        }
        std::sort(echoes.begin(), echoes.end());
        std::sort(refusals.begin(), refusals.end());
        EXPECT_EQ(echoed(), echoes);
        EXPECT_EQ(refusedFrames(), refusals);
    }

    std::vector<std::string> refusedFrames() const {
        std::vector<std::string> urls;
        for (const auto& line : logs->lines())
            if (line.starts_with(kRefused)) urls.push_back(line.substr(std::string_view(kRefused).size()));
        std::sort(urls.begin(), urls.end());
        return urls;
    }

    std::map<std::string, std::string> remotePages_;
    LoopbackHttpServer server_;
};

// A frame of another origin can script the blank frames it creates (they
// share its origin), and they are refused too; a sandboxed frame cannot even
// do that, as each of its frames has an opaque origin of its own.
TEST_F(FrameGuardE2E, OnlyFramesOfTheAppsOriginReachTheBridge) {
    const std::string crossOrigin = remote() + "/frame.html";
    const std::string data =
        "data:text/html,%3Cbody%3E%3Cscript%20src='app://localhost/attempt.js'%3E%3C/script%3E%3Cscript%3E"
        "attempt('data')%3C/script%3E";
    const std::vector<Frame> frames = {
        {R"(<iframe src="same.html"></iframe>)", echoesOf("same origin"), {}},
        {"<iframe src=\"" + crossOrigin + "\"></iframe>", {}, {crossOrigin, "about:blank", crossOrigin}},
        {"<iframe src=\"" + data + "\"></iframe>", {}, {data, "about:blank", data}},
        {R"(<iframe sandbox="allow-scripts" src="sandboxed.html"></iframe>)", {}, {"app://localhost/sandboxed.html"}},
        {R"(<iframe sandbox="allow-scripts" srcdoc="<body><script src='app://localhost/attempt.js'></script>)"
         R"(<script>attempt('sandboxed srcdoc');</script>"></iframe>)",
         {}, {"about:srcdoc"}},
    };
    remotePages_["/frame.html"] = framePage("cross origin");
    makeApp(framesPage("main", frames),
            {{"www/same.html", framePage("same origin")}, {"www/sandboxed.html", framePage("sandboxed")}});
    ASSERT_EQ(run(), 0);
    expectOnly({"main"}, frames);
}

// The main frame keeps the bridge on a remote page it may load. Then frames
// of that page's origin reach it, and an app page in a frame does not.
TEST_F(FrameGuardE2E, AfterNavigatingToAnAllowedRemotePageItsOriginReachesTheBridge) {
    const std::vector<Frame> frames = {
        {R"(<iframe src="/frame.html"></iframe>)", echoesOf("remote same origin"), {}},
        {R"(<iframe src="app://localhost/frame.html"></iframe>)", {},
         {"app://localhost/frame.html", "about:blank", "app://localhost/frame.html"}},
    };
    remotePages_["/frame.html"] = framePage("remote same origin");
    remotePages_["/index.html"] = framesPage("remote main", frames);
    // Replaced rather than left in the history, so that the remote page may
    // close the window.
    makeApp(bridgePage("exec(function () { location.replace('" + remote() +
                       "/index.html'); }, null, 'Echo', 'echo', ['app main']);"),
            {{"www/frame.html", framePage("app page in the remote page")}});
    ASSERT_EQ(run(), 0);
    expectOnly({"app main", "remote main"}, frames);
}

// A blank window a frame opens has the frame's origin, and so its standing,
// though it is a main frame of its own.
TEST_F(FrameGuardE2E, AWindowAFrameOpensIsJudgedAsThatFrame) {
    const std::vector<Frame> frames = {
        {R"(<iframe src="same.html"></iframe>)", {"window of the same origin"}, {}},
        {"<iframe src=\"" + remote() + "/frame.html\"></iframe>", {}, {"about:blank"}},
    };
    remotePages_["/frame.html"] = framePage("window of another origin", "attemptThroughWindow");
    makeApp(framesPage("main", frames),
            {{"www/same.html", framePage("window of the same origin", "attemptThroughWindow")}},
            R"(<preference name="AllowNewWindows" value="true"/>)");
    // Frames cannot open windows without the user's gesture unless the web
    // view lets them; it does from its first navigation on.
    PLDNotificationCenter::defaultCenter().addObserver(
        this, PLDPluginResetNotification, nullptr, [this](const PLDNotification&) {
            auto engine = app->viewController->webViewEngine();
            auto view = std::dynamic_pointer_cast<platform::DesktopWebView>(engine->engineWebView());
            WebKitSettings* settings = webkit_web_view_get_settings(view->webKitView());
            webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        });
    const int status = run();
    PLDNotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(status, 0);
    expectOnly({"main"}, frames);
}

}  // namespace
}  // namespace pallad::test
