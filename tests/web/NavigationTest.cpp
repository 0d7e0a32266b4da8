/*
 * Plays the page's side of a simulated web view and checks which navigations, new windows and
 * scheme tasks get through, and who is told about them. A test writes a configuration with
 * makeBundle, starts the app with launch and then acts through page(); its result shows in return
 * values, recorded loads, log lines and the notifications collected by the fixture. Plugins named
 * in the configuration come up with the app, so their verdicts are set after launch. A test that
 * needs a second configuration destroys the running app with app.reset() before it builds the next
 * bundle.
 */
#include <gtest/gtest.h>

#include "core/PLDNotificationCenter.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "support/AppFixture.h"
#include "support/TestPlugins.h"
#include "web/PLDWebViewEngine.h"
#include "web/PLDWebViewUIDelegate.h"

namespace pallad::test {
namespace {

using platform::NavigationType;

// The feature names are the keys judge<N>() looks up, and the values must equal kClassName of
// TestNavigationJudge<N>. Both judges start without a verdict, so they stay out of the start
// page's navigation.
constexpr const char* kJudges =
    R"(<feature name="Judge1"><param name="ios-package" value="TestNavigationJudge1" onload="true"/></feature>
       <feature name="Judge2"><param name="ios-package" value="TestNavigationJudge2" onload="true"/></feature>)";

class Navigation : public AppFixture {
protected:
    // Registered before any launch, so announcements made during start-up are collected as well.
    // The callback captures this, which is why the destructor has to remove the observer from the
    // shared centre.
    Navigation() {
        PLDNotificationCenter::defaultCenter().addObserver(this, PLDPluginHandleOpenURLNotification, nullptr,
                                                           [this](const PLDNotification& n) {
                                                               // any_cast throws std::bad_any_cast unless the
                                                               // notification carries a URL by value, so a change
                                                               // of the payload's type shows up here.
                                                               announced.push_back(
                                                                   std::any_cast<URL>(n.object).absoluteString());
                                                           });
    }
    ~Navigation() override { PLDNotificationCenter::defaultCenter().removeObserver(this); }

    template <int N>
    TestNavigationJudge<N>& judge() {
        // Needs a launched bundle that holds kJudges, because the instance is dereferenced
        // unchecked. A plugin of another class under that name makes the reference cast throw
        // std::bad_cast.
        return dynamic_cast<TestNavigationJudge<N>&>(*controller().getCommandInstance("Judge" + std::to_string(N)));
    }
    std::string fileURL(const std::string& name) { return URL::fileURL(bundle->path() / "www" / name).absoluteString(); }

    std::vector<std::string> announced;
};

TEST_F(Navigation, WithoutADecidingPluginOnlyFileURLsLoadAndOthersAreAnnounced) {
    makeBundle("");
    launch();
    EXPECT_TRUE(page().navigateFromPage(fileURL("other.html"), NavigationType::LinkActivated));
    EXPECT_FALSE(page().navigateFromPage("https://example.org/news", NavigationType::LinkActivated));
    // The refused address leaves the page where the allowed navigation before it had brought it.
    EXPECT_EQ(page().url(), fileURL("other.html"));
    // Comparing the whole list also proves that neither the start page nor the allowed file URL
    // was announced.
    EXPECT_EQ(announced, std::vector<std::string>{"https://example.org/news"});
}

TEST_F(Navigation, WithoutADecidingPluginTheAppsOwnSchemeAndHostLoadToo) {
    makeBundle(R"(<preference name="scheme" value="app"/>)");
    launch();
    ASSERT_EQ(page().loads().size(), 1u);
    EXPECT_EQ(page().loads()[0].url, "app://localhost/index.html");
    EXPECT_TRUE(page().cancelledNavigations().empty());
    // Scheme and host are compared without case, so the upper-case spelling still counts as the
    // app's own.
    EXPECT_TRUE(page().navigateFromPage("APP://LOCALHOST/other.html", NavigationType::LinkActivated));
    // Each address breaks one condition: the first has a foreign host, the second a foreign
    // scheme, and the third the right host under a scheme that is not the app's.
    for (const char* elsewhere : {"app://elsewhere/x.html", "other://localhost/x.html", "https://localhost/"}) {
        EXPECT_FALSE(page().navigateFromPage(elsewhere, NavigationType::LinkActivated)) << elsewhere;
    }
}

TEST_F(Navigation, AStartPageThatCannotBeShownIsLoggedWithTheReason) {
    makeBundle(R"(<content src="https://example.org/start"/>)");
    launch();
    EXPECT_EQ(page().cancelledNavigations(), std::vector<std::string>{"https://example.org/start"});
    EXPECT_TRUE(logs->contains("ERROR: The start page https://example.org/start could not be shown: no plugin "
                               "allows the navigation"));
    // The first app has to be gone before the bundle is rebuilt, since the next launch must read
    // the new configuration.
    app.reset();

    makeBundle(std::string(R"(<content src="https://example.org/start"/>)") + kNavigationFilterFeature);
    logs->clear();
    launch();
    // With the filter configured, the logged reason names the plugin that refused. Without a
    // deciding plugin, as above, it says that none allows the navigation.
    EXPECT_TRUE(logs->contains("ERROR: The start page https://example.org/start could not be shown: the "
                               "navigation was refused by PLDIntentAndNavigationFilter"));

    // Once a page has loaded, later refusals and failures are the page's own.
    app.reset();
    makeBundle("");
    launch();
    // Drops what start-up logged, so the last check sees only messages from the two events that
    // follow.
    logs->clear();
    page().navigateFromPage("https://example.org/later", NavigationType::LinkActivated);
    page().failNavigation({-1, "boom"});
    EXPECT_FALSE(logs->contains("The start page"));
}

TEST_F(Navigation, PluginsDecideAndTheFirstNoEndsTheWalk) {
    makeBundle(kJudges);
    launch();
    // An unset verdict means the judge offers no answer. One yes is enough to load when the other
    // judge is silent, one no refuses whatever the other says, and with both silent the default
    // rule refuses the https address and announces it. Only the last row gets that far, which is
    // why one announcement is expected after six navigations.
    const struct {
        std::optional<bool> first, second;
        bool loads;
    } cases[] = {
        {true, true, true},           {true, false, false},         {false, true, false},
        {std::nullopt, true, true},   {std::nullopt, false, false}, {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        judge<1>().verdict = c.first;
        judge<2>().verdict = c.second;
        // The failure message prints 0 for no, 1 for yes and 2 for an unset verdict.
        EXPECT_EQ(page().navigateFromPage("https://example.org/", NavigationType::FormSubmitted), c.loads)
            << c.first.value_or(2) << c.second.value_or(2);
    }
    // A plugin that offered an answer keeps the default from applying.
    EXPECT_EQ(announced, std::vector<std::string>{"https://example.org/"});
    ASSERT_FALSE(judge<2>().asked.empty());
    // In the first round both judges say yes, so the second one is asked whatever the order of the
    // walk, and its first record comes from there.
    EXPECT_EQ(judge<2>().asked[0].second, 1);  // a form submission

    // With both saying no, only the first in the walk's order is asked.
    judge<1>().asked.clear();
    judge<2>().asked.clear();
    judge<1>().verdict = judge<2>().verdict = false;
    page().navigateFromPage("https://example.org/", NavigationType::LinkActivated);
    // The sum is checked, not one judge, so the test does not depend on which plugin the walk
    // meets first.
    EXPECT_EQ(judge<1>().asked.size() + judge<2>().asked.size(), 1u);
}

TEST_F(Navigation, NewWindowsOpenOverThePageOnlyWhenAllowed) {
    makeBundle("");
    launch();
    // A null result means that no second web view was made; the address is loaded in the page that
    // asked for it.
    EXPECT_FALSE(page().openWindowFromPage(fileURL("other.html")));
    EXPECT_EQ(page().loads().back().url, fileURL("other.html"));  // in the same web view
    app.reset();

    makeBundle(R"(<preference name="AllowNewWindows" value="true"/>)");
    launch();
    const auto loadsBefore = page().loads().size();
    // The cast gives access to the simulator's own members. It yields null when no window was
    // opened, and the assertion below stops the test before either pointer is used.
    auto first = std::dynamic_pointer_cast<platform::SimWebView>(page().openWindowFromPage(fileURL("a.html")));
    auto second = std::dynamic_pointer_cast<platform::SimWebView>(page().openWindowFromPage(fileURL("b.html")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(page().loads().size(), loadsBefore);
    EXPECT_EQ(first->url(), fileURL("a.html"));
    EXPECT_EQ(first->frame(), page().frame());
    EXPECT_EQ(first->uiDelegate(), page().uiDelegate());
    // Sharing both delegates sends the new window's navigations and window requests to the same
    // objects that answer for the main page.
    EXPECT_EQ(first->navigationDelegate(), page().navigationDelegate());
    // The window opened last is the last subview, so it lies over the first one.
    EXPECT_EQ(node(controller().view()).subviews().back(), second);
    // The new window's page reaches the bridge like the main one.
    EXPECT_TRUE(first->postMessage("pallad", Json::array({"INVALID", "Echo", "echo", Json::array()})));

    auto* delegate = dynamic_cast<PLDWebViewUIDelegate*>(page().uiDelegate());
    // The older window is closed while the newer one lies over it, so the delegate has to find it
    // by identity; removing the topmost would leave the wrong one in the list.
    first->closeFromPage();
    ASSERT_EQ(delegate->windows().size(), 1u);
    EXPECT_EQ(delegate->windows()[0], second);
    EXPECT_FALSE(node(first).superview());
    page().closeFromPage();  // not one of its windows: ignored
    EXPECT_EQ(delegate->windows().size(), 1u);
}

TEST_F(Navigation, AStoppedTaskReachesThePluginThatTookIt) {
    makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>
               <feature name="Echo"><param name="ios-package" value="TestEchoPlugin" onload="true"/></feature>)");
    launch();
    // The plugin takes addresses under this folder without answering, so the task is still open
    // when the page gives it up, which the second argument asks for.
    auto answer = page().request("app://localhost/plugin-held/upload", true);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->answered);
    auto& echo = dynamic_cast<TestEchoPlugin&>(*controller().getCommandInstance("Echo"));
    EXPECT_EQ(echo.stoppedTasks, std::vector<std::string>{"app://localhost/plugin-held/upload"});
}

TEST_F(Navigation, LateUpdatesAddHandlersAndSettings) {
    makeBundle("");
    launch();
    std::vector<Json> received;
    PLDWebViewEngineInfo info;
    // The handler refers to a local vector, so nothing may be posted to "extra" once the test body
    // has ended.
    info.scriptMessageHandlers["extra"] = [&](Json body) { received.push_back(std::move(body)); };
    // Preference values arrive as strings under lower-case keys. "12" has to become the number 12,
    // and "true" for disallowoverscroll has to turn bounces off.
    info.webViewPreferences = Json{{"minimumfontsize", "12"}, {"disallowoverscroll", "true"}};
    // The page is already live here, so the handler and the settings must take effect without a
    // reload.
    controller().webViewEngine()->updateWithInfo(info);
    EXPECT_TRUE(page().postMessage("extra", 5));
    EXPECT_EQ(received, std::vector<Json>{5});
    EXPECT_EQ(page().settings().minimumFontSize, 12);
    EXPECT_FALSE(page().settings().bounces);
}

}  // namespace
}  // namespace pallad::test
