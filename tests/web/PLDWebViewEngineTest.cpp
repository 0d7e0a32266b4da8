/*
 * Launches a test app against a simulated web view and checks how the engine handles failed loads,
 * an ended content process, a return to the foreground, preferences and a message from the page.
 * Tests write a bundle with makeBundle, start it with launch, then raise events through page() or
 * sim and read back the recorded loads, settings and log lines. The bundle has to be written
 * before launch, since its preferences decide what is configured. Where one test runs several
 * apps, app.reset() ends the current one before the next bundle is made.
 */
#include <gtest/gtest.h>

#include "core/PLDWebViewEngineProtocol.h"
#include "support/AppFixture.h"
#include "web/PLDWebViewEngine.h"

namespace pallad::test {
namespace {

using platform::ApplicationEvent;
using Engine = AppFixture;

TEST_F(Engine, AFailedLoadIsLoggedAndShownThroughTheErrorPage) {
    makeBundle("");
    launch();
    page().failNavigation({-1, "boom"});
    EXPECT_TRUE(logs->contains("Failed to load webpage with error: boom"));
    EXPECT_EQ(page().loads().size(), 1u);  // no error page configured: the view keeps what it shows
    app.reset();

    makeBundle(R"(<preference name="ErrorUrl" value="oops.html"/>)", "", {{"www/index.html", ""}, {"www/oops.html", ""}});
    launch();
    // The description has both spaces and a question mark to exercise the encoding. Spaces become
    // %20, while the colon and the question mark stay as they are, since a URL query may contain
    // both.
    page().failNavigation({-1, "host unreachable?"});
    const std::string expected = URL::fileURL(bundle->path() / "www" / "oops.html").absoluteString() +
                                 "?error=Failed%20to%20load%20webpage%20with%20error:%20host%20unreachable?";
    // Stops the test here if the error page was not loaded, because the next line indexes the
    // second load.
    ASSERT_EQ(page().loads().size(), 2u);
    EXPECT_EQ(page().loads()[1].url, expected);
    EXPECT_TRUE(logs->contains(expected));

    // A stopped load is no failure; the error page failing is not loaded again.
    logs->clear();
    page().failNavigation({.code = 302, .description = "Load request cancelled", .cancelled = true});
    // The failing address is the full one, including the error query. The message expected below
    // names the same page without that query.
    page().failNavigation({.code = -1, .description = "gone", .url = expected});
    // Still the first page and one error page, so neither of the two failures above caused a load.
    EXPECT_EQ(page().loads().size(), 2u);
    EXPECT_FALSE(logs->contains("Failed to load webpage with error: Load request cancelled"));
    EXPECT_TRUE(logs->contains("The error page " + URL::fileURL(bundle->path() / "www" / "oops.html").absoluteString() +
                               " could not be shown either"));
}

TEST_F(Engine, TheWebViewReloadsWhenItsContentProcessEnds) {
    makeBundle("");
    launch();
    page().terminateContentProcess();
    // One load from the launch and one from the reload, which has to go to the same address as the
    // first.
    ASSERT_EQ(page().loads().size(), 2u);
    EXPECT_EQ(page().loads()[1].url, page().loads()[0].url);
}

TEST_F(Engine, ResumingReloadsOnlyAPageThatIsGone) {
    makeBundle("");
    launch();
    EXPECT_TRUE(logs->contains("PLDWebViewEngine will reload WKWebView if required on resume"));
    EXPECT_TRUE(logs->contains("Using WKWebView"));
    // Drops the launch messages, so the lines checked next can only come from the resume.
    logs->clear();
    sim.application().raise(ApplicationEvent::WillEnterForeground);
    EXPECT_EQ(page().loads().size(), 1u);
    EXPECT_TRUE(logs->contains("PLDWebViewEngine shouldReloadWebView title: Page"));
    // The decision is logged as a number: 0 means the page is kept, which matches the unchanged
    // load count.
    EXPECT_TRUE(logs->contains("PLDWebViewEngine shouldReloadWebView reload: 0"));

    const struct {
        std::optional<std::string> title, url;
        bool reloads;
    } cases[] = {
        {std::nullopt, "vorel://localhost/", true},
        {std::nullopt, std::nullopt, true},
        {"Home", "about:blank", true},
        {"", "about:blank", true},
        {"Home", "vorel://localhost/", false},
        {"", "file:///x", false},
        {"Home", std::nullopt, false},
        {"Home", "about:blank#x", false},
    };
    for (const auto& c : cases) {
        // The function takes the address first and the title second, the reverse of the table's
        // order. Both are optional strings, so swapping them would still compile.
        EXPECT_EQ(PLDWebViewEngine::shouldReloadWebView(c.url, c.title), c.reloads)
            << c.title.value_or("<absent>") << " " << c.url.value_or("<absent>");
    }
    EXPECT_TRUE(logs->contains("PLDWebViewEngine shouldReloadWebView location: about:blank"));
    // The page's title stays on its line.
    PLDWebViewEngine::shouldReloadWebView("vorel://localhost/", "Home\u2028ERROR: forged");
    // The title passed in holds the real line separator character. The log has to show it as a
    // backslash followed by u2028, which is why the backslash is doubled in this literal.
    EXPECT_TRUE(logs->contains("PLDWebViewEngine shouldReloadWebView title: Home\\u2028ERROR: forged"));
}

}  // namespace
}  // namespace pallad::test

namespace pallad::test {
namespace {

using EngineSettings = AppFixture;

TEST_F(EngineSettings, PreferencesConfigureTheWebView) {
    makeBundle(R"(<preference name="AppendUserAgent" value="DemoApp/1.0"/>
                  <preference name="MinimumFontSize" value="12"/>
                  <preference name="DisallowOverscroll" value="true"/>
                  <preference name="InspectableWebview" value="false"/>
                  <preference name="MediaTypesRequiringUserActionForPlayback" value="none"/>)");
    launch();
    const auto& settings = page().settings();
    EXPECT_EQ(settings.applicationNameForUserAgent, "DemoApp/1.0");
    // Appending to the user agent leaves the custom one unset, so the two settings stay distinct.
    EXPECT_FALSE(settings.customUserAgent);
    EXPECT_EQ(settings.minimumFontSize, 12);
    EXPECT_FALSE(settings.bounces);
    EXPECT_FALSE(settings.inspectable);
    EXPECT_EQ(settings.mediaTypesRequiringUserAction, platform::MediaTypes::None);
    // Decided for the whole application before its first web view.
    EXPECT_EQ(sim.views().webInspectionAllowed, (std::pair<bool, std::size_t>{false, 0}));
    EXPECT_FALSE(logs->contains("Invalid \"MediaTypesRequiringUserActionForPlayback\""));
    app.reset();

    // With both preferences present the override wins, and the appended name is left unset rather
    // than combined with it.
    makeBundle(R"(<preference name="OverrideUserAgent" value="Custom/2"/><preference name="AppendUserAgent" value="x"/>)");
    launch();
    EXPECT_EQ(page().settings().customUserAgent, "Custom/2");
    EXPECT_FALSE(page().settings().applicationNameForUserAgent);
    // This bundle does not set the media preference at all. An absent value is treated like an
    // invalid one: it falls back to all types and logs the message below.
    EXPECT_EQ(page().settings().mediaTypesRequiringUserAction, platform::MediaTypes::All);
    EXPECT_TRUE(logs->contains("Invalid \"MediaTypesRequiringUserActionForPlayback\" was detected. Fallback to "
                               "default value of \"all\" types."));
    EXPECT_EQ(sim.views().webInspectionAllowed, (std::pair<bool, std::size_t>{true, 1}));  // one of the first app
}

TEST_F(EngineSettings, EachMediaTypeValueNamesTheMediaThatWaitForAGesture) {
    using platform::MediaTypes;
    // Values are matched with their case, so "None" is not "none" and ends up at the fallback,
    // All.
    const std::pair<const char*, MediaTypes> cases[] = {
        {"none", MediaTypes::None}, {"audio", MediaTypes::Audio}, {"video", MediaTypes::Video},
        {"all", MediaTypes::All},   {"None", MediaTypes::All},
    };
    for (const auto& [value, types] : cases) {
        makeBundle(std::string(R"(<preference name="MediaTypesRequiringUserActionForPlayback" value=")") + value +
                   "\"/>");
        launch();
        EXPECT_EQ(page().settings().mediaTypesRequiringUserAction, types) << value;
        app.reset();
    }
}

TEST_F(EngineSettings, SwipeNavigationFollowsThePage) {
    makeBundle(R"(<feature name="PLDWebViewEngine"><param name="ios-package" value="PLDWebViewEngine"/></feature>)");
    launch();
    EXPECT_FALSE(page().settings().allowsBackForwardNavigationGestures);
    // The message holds a callback id, the service name, the action and its arguments. The service
    // name has to match the feature declared in the bundle, and the number 1 turns the gestures
    // on.
    page().postMessage("pallad", Json::parse(R"([null,"PLDWebViewEngine","allowsBackForwardNavigationGestures",[1]])"));
    EXPECT_TRUE(page().settings().allowsBackForwardNavigationGestures);
    // Text is not taken as true, even "yes". Because the gestures were on before, this shows that
    // such an argument turns them off instead of being ignored.
    page().postMessage("pallad", Json::parse(R"([null,"PLDWebViewEngine","allowsBackForwardNavigationGestures",["yes"]])"));
    EXPECT_FALSE(page().settings().allowsBackForwardNavigationGestures);
}

}  // namespace
}  // namespace pallad::test
