/*
 * Drives the in-app browser plugin by action name, as the app's page would, and checks the effects
 * on the simulated platform: the answers per callback id, the app's own page, the browser's web
 * view, the addresses handed to the desktop, and the log. An open's callback stays in use after
 * its first answer, so the later load, message and exit events are read back from the same id.
 * Work on the simulated platform is queued, so it has to run until idle before an outcome can be
 * read; the action helper does this itself, while steps taken directly on a page need their own
 * run. The page's side of a script injection is played by a small responder that picks the token
 * out of the script.
 */
#include <gtest/gtest.h>

#include <regex>

#include "PLDWKInAppBrowser.h"
#include "core/PLDViewController.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "support/RecordingCommandDelegate.h"
#include "web/PLDWebViewEngine.h"

namespace pallad::test {
namespace {

using platform::SimWebView;

// The plugin with a host controller and the application's page on the
// simulated platform.
class InAppBrowserTest : public ::testing::Test {
protected:
    InAppBrowserTest() {
        engine->initWithFrame({0, 0, 390, 844});
        plugin->setViewController(controller);
        plugin->setWebViewEngine(engine);
        plugin->setCommandDelegate(delegate);
        plugin->pluginInitialize();
        appPage().loadRequest({"file:///app/index.html"});
        sim.runUntilIdle();
    }
    // The sink is installed through a static call, so it is taken out the same way, to keep it
    // from outliving the test. The destructor body runs before the members are destroyed, so
    // `logs` still exists at this point.
    ~InAppBrowserTest() override { platform::CapturingLogSink::uninstall(); }

    // Invokes `action`; returns its callback id.
    std::string call(const std::string& action, Json arguments = Json::array(),
                     std::optional<std::string> callbackId = std::nullopt) {
        // Ids count up from "IAB1" within one test, and the injection test relies on that to name
        // its open. value_or() evaluates its argument even when an id was passed in, so a call
        // with its own id uses up a number too.
        const std::string id = callbackId.value_or("IAB" + std::to_string(++calls_));
        auto command = PLDInvokedUrlCommand::withArguments(std::move(arguments), id, "InAppBrowser", action);
        plugin->invokeAction(action, *command);
        // Lets queued loads and answers finish, so a caller can read results right after call()
        // returns. A test that needs the state in between has to call invokeAction() itself.
        sim.runUntilIdle();
        return id;
    }
    std::string open(const std::string& url, const std::string& target = "_blank", const std::string& options = "") {
        return call("open", Json::array({url, target, options}));
    }

    // The events an open's callback received after its first answer, as
    // "type url" texts, with the status and kept flag checked.
    std::vector<std::string> events(const std::string& callbackId) const {
        std::vector<std::string> out;
        const auto results = delegate->resultsFor(callbackId);
        // Index 0 is the open's own answer, which has no event in it. With no results or just one,
        // the loop does not run and the list comes back empty.
        for (std::size_t i = 1; i < results.size(); ++i) {
            const Json event = results[i].message().value_or(Json::object());
            const std::string type = event.value("type", "?");
            // "exit" is the last event of an open, so it is the one that must release the
            // callback. An earlier event that released it would cut off those that follow.
            EXPECT_EQ(results[i].keepCallback(), type != "exit") << type;
            EXPECT_EQ(results[i].status(), type == "loaderror" ? PLDCommandStatus_ERROR : PLDCommandStatus_OK) << type;
            // Events without an address, such as "exit", are given as the bare type with no
            // trailing space.
            out.push_back(type + (event.contains("url") ? " " + event["url"].get<std::string>() : ""));
        }
        return out;
    }

    SimWebView& appPage() { return static_cast<SimWebView&>(*engine->engineWebView()); }
    // The platform records each browser web view as a pair of the view and its data store. The
    // newest one is returned, or null while none has been made, so tests that dereference the
    // result must have opened a page first.
    SimWebView* browserPage() {
        auto& made = sim.views().browserWebViews;
        return made.empty() ? nullptr : made.back().first.get();
    }
    // Being shown means hanging directly under the host controller's view. A hidden browser still
    // exists, so testing plugin->browser() alone would not tell the two apart.
    bool browserShown() {
        auto browser = plugin->browser();
        return browser && platform::SimViewNode::of(*browser->view()).superview() ==
                              &platform::SimViewNode::of(*controller->view());
    }
    // Matches a whole line, not a part of one.
    bool logged(const std::string& line) const {
        const auto lines = logs->lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Members are built in this order: the log sink and the simulated platform come before the
    // controller, engine and plugin, which are then created with both in place. Destruction runs
    // the other way, so the plugin goes before the platform.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    std::shared_ptr<PLDWebViewEngine> engine = std::make_shared<PLDWebViewEngine>();
    std::shared_ptr<RecordingCommandDelegate> delegate = std::make_shared<RecordingCommandDelegate>();
    std::shared_ptr<PLDWKInAppBrowser> plugin = std::make_shared<PLDWKInAppBrowser>();

private:
    int calls_ = 0;
};

TEST_F(InAppBrowserTest, OpensAPageOverTheAppAndReportsItsLoadUntilItIsClosed) {
    const auto id = open("https://example.org/a", "_blank", "location=no");
    const auto first = delegate->resultsFor(id).at(0);
    EXPECT_EQ(first.status(), PLDCommandStatus_OK);
    // The first answer just confirms the open: it has no message, and it keeps the callback for
    // the events to come.
    EXPECT_FALSE(first.message());
    EXPECT_TRUE(first.keepCallback());

    ASSERT_TRUE(browserPage());
    EXPECT_EQ(sim.views().browserWebViews.back().second, platform::WebsiteDataStore::App);
    EXPECT_TRUE(browserShown());
    EXPECT_EQ(events(id), (std::vector<std::string>{"loadstart https://example.org/a", "loadstop https://example.org/a"}));
    // No address label: the web view ends where the toolbar starts.
    const auto& layout = plugin->browser()->layout();
    EXPECT_FALSE(layout.addressLabelVisible);
    // 844 is the height given to the engine in the fixture; 44 less leaves 800 for the page.
    EXPECT_EQ(browserPage()->frame().height, 844 - 44);
    EXPECT_EQ(plugin->browser()->addressLabel()->isHidden(), true);

    call("close");
    // The second close finds no browser. It logs that and sends nothing more, so the count stays
    // at three: loadstart, loadstop and one exit.
    call("close");
    EXPECT_EQ(events(id).back(), "exit");
    EXPECT_EQ(events(id).size(), 3u);
    EXPECT_FALSE(plugin->browser());
    EXPECT_TRUE(logged("IAB.close() called but it was already closed."));
}

// Each row opens one address with one target and checks three places at once: what went to the
// desktop, where the app's page now is, and whether a browser exists. An address that lands in the
// wrong place therefore fails in two checks, not one.
TEST_F(InAppBrowserTest, TargetsDecideWhereTheURLGoes) {
    struct Case {
        std::string url;
        std::string target;
        std::vector<std::string> external;
        std::string appPage;
        bool browser;
    };
    const Case cases[] = {
        {"other.html", "_self", {}, "file:///app/other.html", false},
        {"tel:+123", "_system", {"tel:+123"}, "file:///app/index.html", false},
        {"https://example.org/", "_system", {"https://example.org/"}, "file:///app/index.html", false},
        // Files and schemes that could start programs never reach the desktop.
        {"file:///etc/passwd", "_system", {}, "file:///app/index.html", false},
        {"ssh://example.org", "_system", {}, "file:///app/index.html", false},
        {"https://flathub.org/apps/x", "_blank", {"https://flathub.org/apps/x"}, "file:///app/index.html", false},
        {"page.html", "_blank", {}, "file:///app/index.html", true},
    };
    for (const auto& c : cases) {
        // The list of opened addresses keeps growing, so it is emptied for each row. The close
        // does the same for the browser: one left over from an earlier row would make a later row
        // look as if it had opened one.
        sim.application().openedExternally.clear();
        call("close");
        open(c.url, c.target);
        EXPECT_EQ(sim.application().openedExternally, c.external) << c.url;
        EXPECT_EQ(appPage().url(), c.appPage) << c.url;
        EXPECT_EQ(bool(plugin->browser()), c.browser) << c.url;
        if (c.browser) EXPECT_EQ(browserPage()->url(), "file:///app/page.html");
        // The "_self" row has moved the app's page. It is put back, since the following rows
        // expect index.html there.
        if (c.appPage != "file:///app/index.html") appPage().loadRequest({"file:///app/index.html"});
        sim.runUntilIdle();
    }
}

TEST_F(InAppBrowserTest, LinksToOtherAppsGoToTheDesktopAndNewWindowsStayInTheBrowser) {
    const auto id = open("https://example.org/");
    auto& page = *browserPage();
    // A false result means the browser refused the navigation. The link goes to the desktop
    // instead, the page keeps its address, and the load is stopped once.
    EXPECT_FALSE(page.navigateFromPage("mailto:someone@example.org", platform::NavigationType::LinkActivated));
    EXPECT_EQ(sim.application().openedExternally, (std::vector<std::string>{"mailto:someone@example.org"}));
    EXPECT_EQ(page.url(), "https://example.org/");
    EXPECT_EQ(page.stops, 1);

    // The page gets no new window (the result is false), but the address it asked for is loaded in
    // the same web view. That load is queued, hence the run until idle before the address is read.
    EXPECT_FALSE(page.openWindowFromPage("https://example.org/popup"));
    sim.runUntilIdle();
    EXPECT_EQ(page.url(), "https://example.org/popup");
    // Two pairs of load events and nothing between them: the mailto link handed to the desktop
    // leaves no event.
    EXPECT_EQ(events(id), (std::vector<std::string>{"loadstart https://example.org/", "loadstop https://example.org/",
                                                    "loadstart https://example.org/popup",
                                                    "loadstop https://example.org/popup"}));
}

TEST_F(InAppBrowserTest, BeforeloadHoldsTopLevelLoadsUntilThePageLetsThemGo) {
    const auto id = open("https://example.org/", "_blank", "beforeload=get");
    auto& page = *browserPage();
    // Nothing has been loaded yet. The address was reported as "beforeload" and waits for
    // loadAfterBeforeload, so the web view has no address at all.
    EXPECT_EQ(page.url(), std::nullopt);
    EXPECT_EQ(events(id), (std::vector<std::string>{"beforeload https://example.org/"}));

    // Releasing the address loads it without holding it a second time: the list below has one
    // beforeload for it, followed by its loadstart and loadstop. Without that exemption the page
    // could never get past its own question.
    call("loadAfterBeforeload", Json::array({"https://example.org/"}));
    EXPECT_EQ(page.url(), "https://example.org/");
    // The next GET is held again; a form's POST is not.
    EXPECT_FALSE(page.navigateFromPage("https://example.org/next", platform::NavigationType::LinkActivated));
    EXPECT_TRUE(page.navigateFromPage("https://example.org/form", platform::NavigationType::FormSubmitted, "POST"));
    sim.runUntilIdle();
    EXPECT_EQ(events(id), (std::vector<std::string>{"beforeload https://example.org/", "loadstart https://example.org/",
                                                    "loadstop https://example.org/", "beforeload https://example.org/next",
                                                    "loadstart https://example.org/form",
                                                    "loadstop https://example.org/form"}));

    // The unsupported mode does not block the open: the page still loads /p. The complaint comes
    // as the first event after the answer, at index 1, so the size is asserted before that index
    // is used. `page` still refers to the right view because a second open reuses the web view.
    const auto post = open("https://example.org/p", "_blank", "beforeload=post");
    EXPECT_EQ(page.url(), "https://example.org/p");
    const auto results = delegate->resultsFor(post);
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[1].message().value(),
              (Json{{"type", "loaderror"}, {"url", "https://example.org/p"}, {"code", "-1"},
                    {"message", "beforeload doesn't yet support POST requests"}}));
}

// The page's side of an injection: answers the reporting call the script
// makes, under the token the script carries.
void answerInjections(SimWebView& page, Json answer) {
    // The page is captured by reference and must outlive the responder, while the answer is copied
    // because the parameter ends with this function. Calling this again gives the page a new
    // answer for the scripts that follow.
    page.setPage([&page, answer](const std::string& script) {
        static const std::regex token(R"(_pldMessageHandler\("([0-9a-fA-F-]+)\")");
        std::smatch found;
        // The token is the first argument of the reporting call, written in hex digits and
        // hyphens. Scripts without such a call, like the one that installs the handler, get an
        // empty result and post nothing.
        if (std::regex_search(script, found, token)) {
            Json body = answer;
            body["id"] = found[1].str();
            page.postMessage("pallad_iab", body);
        }
        return platform::ScriptResult{};
    });
}

TEST_F(InAppBrowserTest, InjectedScriptsAnswerTheirOwnCallbackOnlyThroughTheirToken) {
    open("https://example.org/");
    auto& page = *browserPage();
    answerInjections(page, {{"d", "[2]"}});
    const auto code = call("injectScriptCode", Json::array({"1+1"}));
    ASSERT_EQ(delegate->resultsFor(code).size(), 1u);
    // "d" carries the result as JSON text, so the string "[2]" reaches the callback as the array
    // [2]. The callback is released with this one answer, unlike that of an open.
    EXPECT_EQ(delegate->resultsFor(code)[0].message(), Json::array({2}));
    EXPECT_FALSE(delegate->resultsFor(code)[0].keepCallback());
    EXPECT_EQ(page.evaluatedScripts().size(), 2u);  // the handler's installer, then the script

    answerInjections(page, {{"error", "ReferenceError: x is not defined"}});
    const auto thrown = call("injectScriptCode", Json::array({"x"}));
    EXPECT_EQ(delegate->resultsFor(thrown).at(0).status(), PLDCommandStatus_ERROR);
    // A null "d" stands for a value that could not be written as JSON, here `window`. It gets its
    // own status, apart from the ERROR of a script that threw.
    answerInjections(page, {{"d", nullptr}});
    const auto noJson = call("injectScriptCode", Json::array({"window"}));
    EXPECT_EQ(delegate->resultsFor(noJson).at(0).status(), PLDCommandStatus_JSON_EXCEPTION);

    // A page that names a callback of the app answers nothing.
    page.postMessage("pallad_iab", {{"id", code}, {"d", "[\"forged\"]"}});
    // "IAB1" is the open's id, made by call(). Guessing a real callback id does not help the page,
    // because answers are matched by the token and not by the id. The counts stay as they were,
    // and the unknown token is logged.
    page.postMessage("pallad_iab", {{"id", "IAB1"}, {"d", "[\"forged\"]"}});
    EXPECT_EQ(delegate->resultsFor(code).size(), 1u);
    EXPECT_EQ(delegate->resultsFor("IAB1").size(), 3u);  // the open and its two load events
    EXPECT_TRUE(logged(browser::kUnknownTokenLogLine));

    // Without a callback the source runs as it is.
    page.clearScripts();
    // "INVALID" is the id of a command without a callback. There is nobody to answer, so the
    // source is not wrapped in a reporting call.
    call("injectScriptCode", Json::array({"document.title = 'x'"}), "INVALID");
    EXPECT_EQ(page.evaluatedScripts().back(), "document.title = 'x'");
}

TEST_F(InAppBrowserTest, PageMessagesBecomeEventsAndAnythingElseIsDropped) {
    const auto id = open("https://example.org/");
    auto& page = *browserPage();
    // Page messages arrive as JSON text, which is parsed into the event's "data". The next two are
    // dropped without an error event: one string does not parse, and the number is not text at
    // all.
    page.postMessage("pallad_iab", "{\"hello\":1}");
    page.postMessage("pallad_iab", "not json");
    page.postMessage("pallad_iab", 5);
    const auto results = delegate->resultsFor(id);
    // Four results: the answer to the open, loadstart, loadstop, and the single message that was
    // accepted.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[3].message(), (Json{{"type", "message"}, {"data", {{"hello", 1}}}}));
}

TEST_F(InAppBrowserTest, HiddenBrowsersKeepTheirPageAndStillSayExitOnce) {
    const auto id = open("https://example.org/", "_blank", "hidden=yes");
    EXPECT_FALSE(browserShown());
    // Hiding affects the view, not the loading: the page is fetched at once, and it keeps its
    // address through the show and hide that follow.
    EXPECT_EQ(browserPage()->url(), "https://example.org/");
    call("show");
    EXPECT_TRUE(browserShown());
    call("hide");
    EXPECT_FALSE(browserShown());
    EXPECT_EQ(browserPage()->url(), "https://example.org/");
    call("close");
    EXPECT_EQ(events(id).back(), "exit");

    // With the browser closed, these three actions find nothing to act on, and each leaves its own
    // log line.
    call("show");
    call("hide");
    call("loadAfterBeforeload", Json::array({"https://example.org/"}));
    EXPECT_TRUE(logged("Tried to show IAB after it was closed."));
    EXPECT_TRUE(logged("Tried to hide IAB after it was closed."));
    EXPECT_TRUE(logged("Tried to invoke loadAfterBeforeload on IAB after it was closed."));
}

TEST_F(InAppBrowserTest, TheNewestOpenGetsEveryEventAndAPageResetClosesTheBrowser) {
    const auto first = open("https://example.org/1");
    const auto second = open("https://example.org/2");
    // The second open loads into the existing web view rather than making another. The first
    // callback keeps its two load events and gets none from the second page.
    EXPECT_EQ(sim.views().browserWebViews.size(), 1u);
    EXPECT_EQ(events(first).size(), 2u);
    EXPECT_EQ(events(second), (std::vector<std::string>{"loadstart https://example.org/2", "loadstop https://example.org/2"}));
    // The reset is called directly, as no action stands for it. It closes the browser, and the
    // exit goes to the callback of the second open.
    plugin->onReset();
    sim.runUntilIdle();
    EXPECT_EQ(events(second).back(), "exit");
    EXPECT_FALSE(plugin->browser());
}

TEST_F(InAppBrowserTest, DataIsClearedBeforeThePageLoads) {
    // Invoked without call(), which would run the platform until idle and so hide the moment when
    // clearing has been asked for but the page has not started to load.
    auto command = PLDInvokedUrlCommand::withArguments(
        Json::array({"https://example.org/", "_blank", "cleardata=yes,clearsessioncache=yes"}), "IABclear",
        "InAppBrowser", "open");
    plugin->invokeAction("open", *command);
    auto& page = *browserPage();
    EXPECT_EQ(page.url(), std::nullopt);
    sim.runUntilIdle();
    const auto id = std::string("IABclear");
    // Order matters here: the full clearing comes first, then the session cookies, and the page
    // loads after both. A page loaded earlier could lose data it had just stored.
    EXPECT_EQ(page.clearedData, (std::vector<platform::WebsiteDataKind>{platform::WebsiteDataKind::All,
                                                                          platform::WebsiteDataKind::SessionCookies}));
    EXPECT_EQ(page.url(), "https://example.org/");
    EXPECT_TRUE(logged("Removed all WKWebView data"));
    EXPECT_EQ(events(id).size(), 2u);
}

TEST_F(InAppBrowserTest, TheToolbarFollowsTheOptions) {
    open("https://example.org/", "_blank", "closebuttoncaption=Close,lefttoright=yes,toolbarcolor=#336699");
    // The reference stays in use while the page moves on, and items() is read afresh for each
    // check, so changes of the buttons are seen.
    const auto& toolbar = static_cast<platform::SimToolbarView&>(*plugin->browser()->toolbar());
    using Kind = platform::ToolbarItem::Kind;
    ASSERT_EQ(toolbar.items().size(), 5u);
    // With lefttoright=yes the close button is the last of the five items, at index 4.
    EXPECT_EQ(toolbar.items()[4].kind, Kind::Button);
    EXPECT_EQ(toolbar.items()[4].title, "Close");
    // No option here sets the colour of the button, so this is the tint it has without one.
    // toolbarcolor affects just the bar: "#336699" is read in pairs as 0x33, 0x66 and 0x99.
    EXPECT_EQ(toolbar.items()[4].tint, (platform::Color{60, 136, 230}));
    EXPECT_EQ(toolbar.barTint, (platform::Color{0x33, 0x66, 0x99}));
    // Back is off until there is somewhere to go back to.
    EXPECT_FALSE(toolbar.items()[0].enabled);
    // A second page gives the history an entry to return to, which turns item 0 on. Clicking it
    // leads back to the first address.
    browserPage()->navigateFromPage("https://example.org/2", platform::NavigationType::LinkActivated);
    sim.runUntilIdle();
    EXPECT_TRUE(toolbar.items()[0].enabled);
    const_cast<platform::SimToolbarView&>(toolbar).click(0);
    sim.runUntilIdle();
    EXPECT_EQ(browserPage()->url(), "https://example.org/");

    // The close button comes last in the test, because the toolbar was taken from the browser that
    // this click closes.
    const_cast<platform::SimToolbarView&>(toolbar).click(4);
    sim.runUntilIdle();
    EXPECT_FALSE(plugin->browser());
}

}  // namespace
}  // namespace pallad::test
