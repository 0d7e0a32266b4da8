/*
 * Drives the status bar plugin from a page's side, through named actions with JSON arguments, and
 * checks the results against a simulated strip, the plugin's own state and the captured log. The
 * `_ready` call opens a long-lived callback: its first message is the current visibility, and
 * later taps and visibility changes arrive under the same callback id. Other actions show their
 * effect on the strip and do not answer their own callback. Bar height, inset and preferences are
 * set before the plugin starts when a test needs them from the outset.
 */
#include <gtest/gtest.h>

#include "PLDStatusBar.h"
#include "core/PLDViewController.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/RecordingCommandDelegate.h"

namespace pallad::test {
namespace {

using platform::Color;
using platform::StatusBarStyle;

constexpr Color kBlack{0, 0, 0};
constexpr Color kRed{255, 0, 0};

// The plugin over the simulated strip, started with the given preferences.
class StatusBarPlugin : public ::testing::Test {
protected:
    // The destructor body runs before any member is destroyed, so the sink is uninstalled while
    // `logs` still holds it.
    ~StatusBarPlugin() override { platform::CapturingLogSink::uninstall(); }

    // The plugin as the registry makes it: the controller (and its preferences) known before it starts.
    struct Started {
        std::shared_ptr<PLDStatusBar> plugin = std::make_shared<PLDStatusBar>();
        std::shared_ptr<RecordingCommandDelegate> delegate = std::make_shared<RecordingCommandDelegate>();
        // Incremented before each use, so the first command gets the id "StatusBar1" and no two
        // commands of one plugin share results in the delegate.
        int calls = 0;

        // Every result the command received.
        std::vector<PLDPluginResult> call(const std::string& action, Json arguments = Json::array()) {
            // A returned list holds only what had arrived when the action finished. Messages sent
            // later under this id have to be fetched again from the delegate, as `events` does.
            const std::string callbackId = "StatusBar" + std::to_string(++calls);
            auto command = PLDInvokedUrlCommand::withArguments(std::move(arguments), callbackId, "StatusBar", action);
            plugin->invokeAction(action, *command);
            return delegate->resultsFor(callbackId);
        }
    };

    // Settings go into the controller before the plugin sees it, and `pluginInitialize` comes
    // last, because the preferred style must already be on the strip when this returns.
    std::unique_ptr<Started> start(Json preferences = Json::object()) {
        controller->setSettings(std::move(preferences));
        auto started = std::make_unique<Started>();
        started->plugin->setViewController(controller);
        started->plugin->setCommandDelegate(started->delegate);
        started->plugin->pluginInitialize();
        return started;
    }

    // Opens the event channel; returns its callback id.
    static std::string ready(Started& plugin) {
        plugin.call("_ready");
        // The counter still has the number `call` just used, so this rebuilds that id. It is right
        // only while no other call comes in between.
        return "StatusBar" + std::to_string(plugin.calls);
    }

    // Every message the channel received; each kept the callback.
    static std::vector<Json> events(Started& plugin, const std::string& channel) {
        std::vector<Json> messages;
        for (const auto& result : plugin.delegate->resultsFor(channel)) {
            EXPECT_EQ(result.status(), PLDCommandStatus_OK);
            EXPECT_TRUE(result.keepCallback());
            // A result without a message becomes the text "no message", so it shows up as a
            // mismatch in the compared list rather than vanishing.
            messages.push_back(result.message().value_or("no message"));
        }
        return messages;
    }

    platform::SimStatusBar& bar() { return sim.statusBar(); }

    // Declared first, so the sink captures from before the simulated platform and the controller
    // are built, and is released after them.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
};

TEST_F(StatusBarPlugin, ReadyOpensTheChannelWithTheVisibilityAndTapsFollow) {
    auto plugin = start();
    bar().tap();  // nobody asked yet
    const auto channel = ready(*plugin);
    bar().tap();
    bar().setHidden(true);  // hidden from outside the page
    // The tap before `_ready` is not queued: the list starts with the visibility, true, then holds
    // the later tap, then false for the hiding that came from the strip itself.
    EXPECT_EQ(events(*plugin, channel), (std::vector<Json>{true, {{"type", "tap"}}, false}));
    EXPECT_FALSE(plugin->plugin->visible());
}

TEST_F(StatusBarPlugin, NoActionAnswersOfItsOwn) {
    auto plugin = start();
    // No channel is open here, so `hide` and `show` have nowhere to report to. The calls also
    // carry no arguments, which each action has to tolerate.
    for (const char* action : {"overlaysWebView", "styleDefault", "styleLightContent", "styleBlackTranslucent",
                               "styleBlackOpaque", "backgroundColorByName", "backgroundColorByHexString", "hide",
                               "show"}) {
        EXPECT_TRUE(plugin->call(action).empty()) << action;
    }
}

TEST_F(StatusBarPlugin, AfterAPageResetNoEventReachesTheNewPage) {
    auto plugin = start();
    const auto channel = ready(*plugin);
    // Both the tap and the `hide` would have added a message to the old channel; after the reset
    // it keeps only the first true.
    plugin->plugin->onReset();
    bar().tap();
    plugin->call("hide");
    EXPECT_EQ(events(*plugin, channel), std::vector<Json>{true});
}

TEST_F(StatusBarPlugin, HideAndShowCollapseTheBarAndMoveTheWebView) {
    bar().barHeight = 30;
    auto plugin = start();
    const auto channel = ready(*plugin);
    plugin->call("overlaysWebView", {false});
    EXPECT_EQ(bar().webViewTop, 30);
    plugin->call("hide");
    EXPECT_TRUE(bar().isHidden);
    EXPECT_EQ(bar().webViewTop, 0);
    plugin->call("hide");  // already hidden: nothing new to report
    plugin->call("show");
    EXPECT_FALSE(bar().isHidden);
    EXPECT_EQ(bar().webViewTop, 30);
    plugin->call("show");
    // Four calls give two messages after the initial true, since only a real change is reported:
    // the second `hide` and the second `show` add nothing.
    EXPECT_EQ(events(*plugin, channel), (std::vector<Json>{true, false, true}));
    EXPECT_TRUE(plugin->plugin->visible());
}

TEST_F(StatusBarPlugin, OverlayLeavesTheStripClearAndItsSafeAreaDecidesTheTop) {
    bar().barHeight = 44;
    bar().inset = 40;
    auto plugin = start();
    EXPECT_EQ(bar().background, std::nullopt);
    // The offset is 20 here, not the plain difference 44 - 40 = 4. It is a special case of the
    // layout rule, so don't simplify it to a subtraction.
    EXPECT_EQ(bar().webViewTop, 20);
    // A number counts as a boolean, so 0 turns overlay off: the strip gets its black default and
    // the web view starts below the full 44.
    plugin->call("overlaysWebView", {0});
    EXPECT_EQ(bar().background, kBlack);
    EXPECT_EQ(bar().webViewTop, 44);
    // Anything but a number or a boolean means overlay.
    plugin->call("overlaysWebView", {"no"});
    EXPECT_EQ(bar().background, std::nullopt);
    EXPECT_EQ(bar().webViewTop, 20);
    // With the inset equal to the height, overlay gives an offset of 0. Turning overlay off first
    // puts the web view at 44, so the call with no argument must really switch overlay back on to
    // reach 0.
    bar().inset = 44;
    plugin->call("overlaysWebView", {false});
    plugin->call("overlaysWebView", Json::array());
    EXPECT_EQ(bar().webViewTop, 0);
}

TEST_F(StatusBarPlugin, OnlyHashAndSixDigitsColourTheStripAndTheRestIsLogged) {
    auto plugin = start();
    // While the web view overlays, the strip has no background, so overlay must be off for the
    // painted colour to be visible.
    plugin->call("overlaysWebView", {false});
    const struct {
        Json argument;
        Color painted;
    } cases[] = {
        {"#ff0000", kRed},
        {"ff0000", kRed},     // no hash
        {"#f00", kRed},       // three digits
        {"#ff00000", kRed},   // seven digits
        {"#ff00zz", kRed},    // not hexadecimal
        {"#00FF00", Color{0, 255, 0}},
        {17, kBlack},         // not a text: black
    };
    // The cases depend on their order, because a refused text leaves the colour of the case before
    // it. The four bad texts expect red only since "#ff0000" ran first, and 17 follows green so
    // that black can't be a leftover.
    for (const auto& c : cases) {
        plugin->call("backgroundColorByHexString", {c.argument});
        EXPECT_EQ(bar().background, c.painted) << c.argument.dump();
    }
    EXPECT_TRUE(logs->contains("PLDStatusBar: \"ff0000\" is not a #RRGGBB colour; the strip keeps its colour"));
    EXPECT_TRUE(logs->contains("PLDStatusBar: \"#f00\" is not a #RRGGBB colour; the strip keeps its colour"));
}

TEST_F(StatusBarPlugin, PaletteNamesAreKeptForTheNextStrip) {
    auto plugin = start();
    plugin->call("backgroundColorByName", {"red"});
    // The colour is kept while the web view overlays, and paints the strip when it stops.
    EXPECT_EQ(bar().background, std::nullopt);
    plugin->call("overlaysWebView", {false});
    EXPECT_EQ(bar().background, kRed);
    plugin->call("backgroundColorByName", {"Red"});
    plugin->call("backgroundColorByName", {"chartreuse"});
    EXPECT_EQ(bar().background, kRed);
    EXPECT_TRUE(logs->contains("PLDStatusBar: \"chartreuse\" is not a colour name; the strip keeps its colour"));
    // The line break in the name must be logged as a backslash and an n, so text from the page
    // can't start a log line of its own.
    plugin->call("backgroundColorByName", {"red\nERROR: forged"});
    EXPECT_TRUE(logs->contains("PLDStatusBar: \"red\\nERROR: forged\" is not a colour name"));
    // "clear" is a real palette entry: it removes the background even though overlay is off,
    // unlike an unknown name, which keeps red.
    plugin->call("backgroundColorByName", {"clear"});
    EXPECT_EQ(bar().background, std::nullopt);
    plugin->call("backgroundColorByName", {nullptr});  // not a text: black
    EXPECT_EQ(bar().background, kBlack);
}

TEST_F(StatusBarPlugin, PaletteNames) {
    const struct {
        const char* name;
        // The outer optional says whether the name is known, the inner one whether it has a
        // colour. "clear" is a known name with an empty inner value, while "darkgray" is unknown
        // and leaves the outer one empty; names are case-sensitive.
        std::optional<std::optional<Color>> color;
    } cases[] = {
        {"black", kBlack},
        {"darkGray", Color{85, 85, 85}},
        {"lightGray", Color{170, 170, 170}},
        {"white", Color{255, 255, 255}},
        {"brown", Color{153, 102, 51}},
        {"clear", std::optional<Color>()},
        {"darkgray", std::nullopt},
        {"redColor", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PLDStatusBar::paletteColor(c.name), c.color) << c.name;
}

TEST_F(StatusBarPlugin, StylesGiveDarkOrLightContent) {
    auto plugin = start();
    const struct {
        const char* action;
        StatusBarStyle style;
    } cases[] = {
        {"styleLightContent", StatusBarStyle::LightContent},
        {"styleDefault", StatusBarStyle::DarkContent},
        {"styleBlackOpaque", StatusBarStyle::LightContent},
        {"styleDefault", StatusBarStyle::DarkContent},
        {"styleBlackTranslucent", StatusBarStyle::LightContent},
    };
    // Dark content comes between the light styles, so each light case has to change the style and
    // can't pass on the previous one's result.
    for (const auto& c : cases) {
        plugin->call(c.action);
        EXPECT_EQ(bar().style, c.style) << c.action;
    }
}

TEST_F(StatusBarPlugin, PreferencesColourAndStyleAtStartAndSetOverlayWhenReady) {
    auto plugin = start({{"statusbarbackgroundcolor", "#0000ff"},
                         {"statusbarstyle", "LightContent"},
                         {"statusbaroverlayswebview", "false"}});
    EXPECT_EQ(bar().style, StatusBarStyle::LightContent);
    // The overlay preference, given as the text "false", waits for `_ready`; the style is applied
    // at start. Once overlay ends, the strip shows the preferred blue.
    EXPECT_TRUE(plugin->plugin->overlays());
    ready(*plugin);
    EXPECT_FALSE(plugin->plugin->overlays());
    EXPECT_EQ(bar().background, (Color{0, 0, 255}));
    EXPECT_EQ(bar().webViewTop, 44);
}

TEST_F(StatusBarPlugin, UnknownStyleAndBadColourPreferencesChangeNothing) {
    auto plugin = start({{"statusbarbackgroundcolor", "blue"}, {"statusbarstyle", "fancy"}});
    // Turning overlay off makes the kept colour visible: black, as if no colour had been given.
    plugin->call("overlaysWebView", {false});
    EXPECT_EQ(bar().style, StatusBarStyle::DarkContent);
    EXPECT_EQ(bar().background, kBlack);
    EXPECT_TRUE(logs->contains("PLDStatusBar: \"blue\" is not a #RRGGBB colour; the strip keeps its colour"));
}

TEST_F(StatusBarPlugin, WithoutAStripTheStateIsStillKept) {
    // Replaces the simulated platform with an empty one before the plugin starts, so the plugin
    // finds no strip and the checks can only read its own state.
    platform::install({});
    auto plugin = start();
    plugin->call("hide");
    plugin->call("overlaysWebView", {false});
    EXPECT_FALSE(plugin->plugin->visible());
    EXPECT_FALSE(plugin->plugin->overlays());
}

}  // namespace
}  // namespace pallad::test
