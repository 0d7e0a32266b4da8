/*
 * Declares plugins as features in the bundle and checks their effect on the page: an opened URL
 * delivered as a script, a long-press gesture installed, and the launch screen faded in and out.
 * Time and queued work advance through the simulated loop, so the tests wait for no real delays.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/AppFixture.h"
#include "web/plugins/PLDGestureHandler.h"

namespace pallad::test {
namespace {

constexpr const char* kHandleOpenURL =
    R"(<feature name="HandleOpenUrl"><param name="ios-package" value="PLDHandleOpenURL"/>)"
    R"(<param name="onload" value="true"/></feature>)";

using WebPlugins = AppFixture;

// Picks out the scripts that call the handler, in the order they were evaluated. The opening
// parenthesis in the search text matters, because the bare name also appears in the typeof check.
std::vector<std::string> deliveries(const platform::SimWebView& page) {
    std::vector<std::string> found;
    for (const auto& script : page.evaluatedScripts()) {
        if (script.find("handleOpenURL(") != std::string::npos) found.push_back(script);
    }
    return found;
}

TEST_F(WebPlugins, AURLOpenedAtLaunchReachesThePageOnceAfterItsFirstLoad) {
    makeBundle(kHandleOpenURL);
    // Raised before launch, the request arrives while the first page loads.
    platform::mainQueue().post("deep link", [this] { sim.application().openURL({"myapp://open/item?id=7", {}}); });
    launch();
    // The script waits for deviceready and tests that the handler exists, so a page that defines
    // none is left undisturbed.
    EXPECT_EQ(deliveries(page()),
              std::vector<std::string>{"document.addEventListener('deviceready',function(){if (typeof handleOpenURL "
                                       "=== 'function') { handleOpenURL(\"myapp://open/item?id=7\");}});"});
    page().reload();  // later loads deliver nothing more
    // Lets queued work finish first, so a late second delivery would be counted below.
    sim.loop().runUntilIdle();
    EXPECT_EQ(deliveries(page()).size(), 1u);

    sim.application().openURL({"myapp://again", {}});  // a page is shown: at once
    ASSERT_EQ(deliveries(page()).size(), 2u);
    EXPECT_NE(deliveries(page())[1].find("handleOpenURL(\"myapp://again\")"), std::string::npos);
}

TEST_F(WebPlugins, LongPressSuppression) {
    // An absent duration means that no gesture may be installed. Suppressing long presses alone
    // gives 0.45 seconds; adding the 3D Touch preference shortens it to 0.15.
    const struct {
        const char* preferences;
        std::optional<double> duration;
    } cases[] = {
        {"", std::nullopt},
        {R"(<preference name="SuppressesLongPressGesture" value="false"/>)", std::nullopt},
        {R"(<preference name="SuppressesLongPressGesture" value="true"/>)", 0.45},
        {R"(<preference name="SuppressesLongPressGesture" value="true"/>
            <preference name="Suppresses3DTouchGesture" value="true"/>)",
         0.15},
    };
    for (const auto& c : cases) {
        makeBundle(std::string(c.preferences) + R"(<feature name="GestureHandler">
            <param name="ios-package" value="PLDGestureHandler"/><param name="onload" value="true"/></feature>)");
        launch();
        const auto& installed = page().longPressGestures;
        // Has to stop the test on a mismatch, since the checks below read the first element.
        ASSERT_EQ(installed.size(), c.duration ? 1u : 0u) << c.preferences;
        if (c.duration) {
            EXPECT_EQ(installed[0].minimumPressDuration, *c.duration);
            EXPECT_EQ(installed[0].allowableMovement, 200);
        }
        // The gesture list belongs to this app's page, so it is not used past this point.
        app.reset();
    }
}

TEST_F(WebPlugins, ThePageShowsAndHidesTheLaunchScreen) {
    makeBundle(R"(<feature name="LaunchScreen"><param name="ios-package" value="PLDLaunchScreen"/></feature>
                  <preference name="FadeSplashScreenDuration" value="400"/>)");
    launch();
    // Gives the launch screen time to disappear on its own, so the fades below start from a known
    // alpha of 0.
    sim.loop().advanceBy(5);
    auto launchView = controller().launchView();
    ASSERT_EQ(launchView->alpha(), 0);
    // Removes the scripts evaluated during launch, which would otherwise make the final emptiness
    // check fail.
    page().clearScripts();
    page().postMessage("pallad", Json::array({"LaunchScreen1", "LaunchScreen", "show", Json::array()}));
    // The configured 400 is in milliseconds and the loop counts seconds, so 0.4 is exactly one
    // fade.
    sim.loop().advanceBy(0.4);
    EXPECT_EQ(launchView->alpha(), 1);
    page().postMessage("pallad", Json::array({"LaunchScreen2", "LaunchScreen", "hide", Json::array()}));
    sim.loop().advanceBy(0.4);
    EXPECT_EQ(launchView->alpha(), 0);
    sim.loop().runUntilIdle();
    EXPECT_TRUE(page().evaluatedScripts().empty());  // no answers
}

}  // namespace
}  // namespace pallad::test
