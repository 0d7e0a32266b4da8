// The in-app browser in the real engine, on pages of a loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "BrowserScripts.h"
#include "InAppBrowserPlugins.h"
#include "base/Json.h"
#include "e2e/DesktopAppFixture.h"
#include "base/Files.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"

namespace pallad::test {
namespace {

// Registers the browser's plugin classes before a test writes its bundle, and lets tests look for
// a piece of text anywhere in the captured log lines.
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
    // Every request gets the same page, whatever its path.
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        ServerResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = kBrowserPage;
        return response;
    });
    const std::string page = server.url("/page");
    // The listeners are added right after open returns. The injected flag keeps a second loadstop
    // from running the injections again. The browser closes only after the last injection has
    // answered, and the exit event reports the collected events and ends the run.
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
    // The size is asserted first because the next line reads element 0. The page's error text is
    // only searched for "boom", as the engine may word the rest.
    ASSERT_EQ(reported("thrown").size(), 1u);
    EXPECT_NE(reported("thrown")[0].get<std::string>().find("boom"), std::string::npos);
    EXPECT_EQ(reported("title"), (std::vector<Json>{"Browser page"}));
    // A single message is expected although the page posts twice. The first post, a JSON text,
    // arrives parsed; the second, with the made-up token, must not surface as a message and is
    // looked for in the log instead.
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
    // Without Max-Age or Expires a cookie lasts for the session only, while the one below is kept
    // for an hour. Both use the root path, so they are sent with requests for any page of the
    // server.
    if (request.target == "/session") response.headers.push_back({"Set-Cookie", "session=1; Path=/"});
    if (request.target == "/kept") {
        response.headers.push_back({"Set-Cookie", "kept=1; Path=/; Max-Age=3600"});
    }
    // Every page carries the form, so the script can submit it from whichever page is showing,
    // here the popup's.
    response.body = "<title>" + request.target + "</title><form method=post action=/form></form>";
    return response;
}

TEST_F(InAppBrowserE2E, BeforeloadHoldsGetsNewWindowsStayAndSessionCookiesAreCleared) {
    LoopbackHttpServer server({}, site);
    // The two visits run one after the other, each resolving on its browser's exit, so both
    // cookies are set before the third browser opens with clearsessioncache. In that browser each
    // loadstop advances a step: after /start it opens the popup, after /popup it submits the form,
    // and after /form it closes. A held load goes on only because the beforeload listener calls
    // loadAfterBeforeload.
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

    // The option is beforeload=get, so /start and /popup are announced first and the posted /form
    // is not. The popup's events come from the same browser object, which shows that the new
    // window's page loaded in place.
    EXPECT_EQ(reported("events"), (std::vector<Json>{Json::array({
                                      "beforeload /start", "loadstart /start", "loadstop /start",
                                      "beforeload /popup", "loadstart /popup", "loadstop /popup",
                                      "loadstart /form", "loadstop /form"})}));
    std::map<std::string, std::string> cookies;
    std::vector<std::string> methods;
    for (const auto& request : server.requests()) {
        // A request without cookies is stored as "none", so the searches below work on plain text.
        cookies[request.target] = request.header("Cookie").value_or("none");
        methods.push_back(request.method + " " + request.target);
    }
    // The session cookie was gone before the first page loaded; the lasting one stays.
    EXPECT_NE(cookies["/start"].find("kept=1"), std::string::npos);
    EXPECT_EQ(cookies["/start"].find("session=1"), std::string::npos);
    // Proves that the session cookie really was set and sent earlier; without this, its absence at
    // /start would prove nothing.
    EXPECT_NE(cookies["/kept"].find("session=1"), std::string::npos);
    // Each page is fetched once, so holding a load and letting it go on does not send the request
    // twice.
    EXPECT_EQ(methods, (std::vector<std::string>{"GET /session", "GET /kept", "GET /start", "GET /popup", "POST /form"}));
}

// A desktop whose handler of tel: links is a recorder: it appends the link
// it was given to a file, and no real program is started.
class RecordingTelOpener {
public:
    RecordingTelOpener() {
        std::filesystem::create_directories(home_.path() / "data/applications");
        std::filesystem::create_directories(home_.path() / "config");
        // With sh -c the first argument after the command becomes $0, so the link that replaces %u
        // is what echo prints. Appending keeps the earlier links, one to a line. The stream is a
        // temporary, so the file is closed and complete when the statement ends.
        std::ofstream(home_.path() / "data/applications/pallad-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
            << "Exec=/bin/sh -c 'echo \"$0\" >> " << record().string() << "' %u\n"
            << "MimeType=x-scheme-handler/tel;\n";
        // The entry above declares that it can handle tel links; this one makes it the default for
        // them.
        std::ofstream(home_.path() / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/tel=pallad-recorder.desktop\n";
    }
    // GLib reads the folders once per process: a test that ran before may
    // have fixed them already.
    bool inEffect() const {
        // Asking GLib also fixes its folders if nothing has asked before, so this may run only
        // once the variables are set, as they are after construction.
        return g_get_user_data_dir() == (home_.path() / "data").string() &&
               g_get_user_config_dir() == (home_.path() / "config").string();
    }
    std::filesystem::path record() const { return home_.path() / "opened.txt"; }
    // The links recorded once `count` arrived, or what came within five seconds.
    std::string waitFor(std::size_t count) const {
        // Counts newlines, so a link still being written is not counted. A file that does not
        // exist yet reads as empty and counts as 0.
        const auto lines = [this] {
            const auto text = readFile(record()).value_or("");
            return std::make_pair(text, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        };
        // Up to 100 pauses of 50,000 microseconds make the five seconds. The file is read again
        // afterwards, so a timeout returns whatever is there.
        for (int i = 0; i < 100 && lines().second < count; ++i) g_usleep(50000);
        return lines().first;
    }

private:
    // Declared first because the two variables below are built from its path. Members are
    // destroyed in reverse order, so the folder outlives both.
    TempDir home_;
    ScopedEnvironment data_{"XDG_DATA_HOME", (home_.path() / "data").string()};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
};

TEST_F(InAppBrowserE2E, PhoneLinksGoToTheDesktopsHandlerAndFilesNeverDo) {
    // Created before the app starts, so that the variables are in place if GLib has not read its
    // folders yet.
    RecordingTelOpener opener;
    if (!opener.inEffect()) GTEST_SKIP() << "GLib chose its folders earlier in this process; run this test alone";
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        ServerResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = "<title>call</title><a href='tel:+1555'>call us</a>";
        return response;
    });
    // The two _system calls go straight to the desktop, while the third link is clicked inside the
    // browser's page. The second's delay before closing leaves time for an unwanted load to show
    // up as another loadstart.
    makeBundle(kConfig, bridgePage(R"JS(
var iab = pallad.plugins.inAppBrowser;
var events = [];
iab.open('file:///etc/hostname', '_system');
iab.open('tel:+1666', '_system');
var browser = iab.open(')JS" + server.url("/") + R"JS(', '_blank');
browser.on('loadstart', function (e) { events.push('loadstart ' + e.url); });
browser.on('loadstop', function () {
  browser.executeScript({ code: "document.querySelector('a').click()" });
  setTimeout(function () { browser.close(); }, 1000);
});
browser.on('exit', function () { report({ events: events, title: document.title }); done(); });
)JS"));
    EXPECT_EQ(run(60), 0);

    // The handler is a separate process and may still be writing after the app has ended, so the
    // test waits for both tel links.
    const std::string opened = opener.waitFor(2);
    // The links are searched for one by one, since their order in the file is not fixed. The
    // newline makes sure that the whole link matched.
    EXPECT_NE(opened.find("tel:+1666\n"), std::string::npos) << opened;
    EXPECT_NE(opened.find("tel:+1555\n"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("file:"), std::string::npos) << opened;
    // The refusal is also looked for in the log, because a missing line in the recorder's file
    // cannot tell a refused link from one that was never tried.
    EXPECT_TRUE(logged("file:///etc/hostname is not handed to the desktop"));
    // The link went away from the browser, which stayed on its page.
    EXPECT_EQ(reported("events"), (std::vector<Json>{Json::array({"loadstart " + server.url("/")})}));
}

}  // namespace
}  // namespace pallad::test
