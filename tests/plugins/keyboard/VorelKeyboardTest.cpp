/*
 * Checks the keyboard plugin at two levels: the functions that build its scripts, and the plugin
 * itself running behind the bridge on the simulated web view. Page focus reports go in as posted
 * messages and come out as window events for the app, while actions go in as bridge commands and
 * mostly show up as scripts run straight in the page. Both kinds are read from the scripts the
 * page recorded. Reading them also clears them, so a check sees what was sent since the one
 * before.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "KeyboardPlugins.h"
#include "KeyboardScripts.h"
#include "VorelKeyboard.h"
#include "core/PLDNotificationCenter.h"
#include "support/BridgeFixture.h"

namespace pallad::test {
namespace {

// The height is 0 because a focus report says just whether something has focus. The trailing space
// belongs to the expected text.
constexpr const char* kShown =
    "pallad.plugins.Keyboard.isVisible = true; pallad.fireWindowEvent('native.keyboardshow', { 'keyboardHeight': 0 }); ";
// A change is announced under two event names, in this order. The isVisible flag is set once, by
// the first script of the pair.
constexpr const char* kShownToo = "pallad.fireWindowEvent('native.showkeyboard', { 'keyboardHeight': 0 }); ";
constexpr const char* kHidden =
    "pallad.plugins.Keyboard.isVisible = false; pallad.fireWindowEvent('native.keyboardhide'); ";
constexpr const char* kHiddenToo = "pallad.fireWindowEvent('native.hidekeyboard'); ";

TEST(KeyboardScripts, HeightsArePlainDecimalText) {
    // The text is pasted into a script, so it must be a plain number literal. Negative zero loses
    // its sign, very large and very small values are written out in full, and NaN and infinity,
    // which have no decimal form, become "0".
    const struct {
        double height;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {291, "291"},
        {291.5, "291.5"},
        {0.1, "0.1"},
        {1e6, "1000000"},  // never in exponent form
        {1e-7, "0.0000001"},
        {-12.25, "-12.25"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyboard::heightText(c.height), c.text) << c.height;
}

TEST(KeyboardScripts, TheHeightGoesIntoBothShownScripts) {
    EXPECT_EQ(keyboard::shownScripts(291.5),
              (std::array<std::string, 2>{"pallad.plugins.Keyboard.isVisible = true; pallad.fireWindowEvent("
                                          "'native.keyboardshow', { 'keyboardHeight': 291.5 }); ",
                                          "pallad.fireWindowEvent('native.showkeyboard', { 'keyboardHeight': 291.5 }); "}));
}

// The plugin, as "Keyboard", started behind the bridge on the simulated web view.
class Keyboard : public BridgeFixture {
protected:
    Keyboard() {
        // The classes must be registered first, since the controller finds the plugin by the class
        // name in its map. Were another type to come back, the cast would give null, which the
        // first test asserts against.
        registerKeyboardPluginClasses();
        controller->setPluginsMap({{"Keyboard", VorelKeyboard::kClassName}});
        plugin = std::dynamic_pointer_cast<VorelKeyboard>(controller->getCommandInstance("Keyboard"));
        sim.runUntilIdle();
    }

    void call(const std::string& action, Json arguments = Json::array()) {
        // A bridge command is an array of callback id, service, action and arguments, for instance
        // ["Keyboard1", "Keyboard", "close", []]. Posting it takes the same path as a call from
        // the page.
        post(Json::array({"Keyboard" + std::to_string(++calls_), "Keyboard", action, std::move(arguments)}));
        sim.runUntilIdle();
    }

    // Stands in for the focus watcher's message. Any JSON value is accepted, so that tests can
    // also send what is not a valid report.
    void report(Json focused) {
        page().postMessage(keyboard::kMessageHandlerName, std::move(focused));
        sim.runUntilIdle();
    }

    // What the plugin sent through the page's native-eval wrapper, in order,
    // since the last call; other scripts are left out.
    std::vector<std::string> sent() {
        static const std::string open = "nativeEvalAndFetch(function(){";
        static const std::string close = "})}catch(e)";
        std::vector<std::string> found;
        for (const auto& script : scripts()) {
            // The payload lies between the first opening marker and the last closing one.
            // Searching backwards for the end keeps a payload whole even if it contains the
            // closing text itself. A script lacking either marker did not go through the wrapper
            // and is skipped.
            const auto start = script.find(open);
            const auto end = script.rfind(close);
            if (start == std::string::npos || end == std::string::npos) continue;
            found.push_back(script.substr(start + open.size(), end - start - open.size()));
        }
        page().clearScripts();
        return found;
    }

    // The scripts evaluated straight in the page since the last call.
    std::vector<std::string> evaluated() {
        // Copied before the page's list is cleared, so the returned scripts survive the clearing.
        auto all = scripts();
        page().clearScripts();
        return all;
    }

    std::shared_ptr<VorelKeyboard> plugin;

private:
    int calls_ = 0;
};

TEST_F(Keyboard, StartingInstallsTheFocusWatcherForLaterPagesAndRunsItInThisOne) {
    ASSERT_TRUE(plugin);
    // One user script covers the pages loaded later, in the main frame alone. The page already
    // open would not get it, so the same source is also evaluated there once.
    ASSERT_EQ(page().userScripts.size(), 1U);
    EXPECT_EQ(page().userScripts[0].source, keyboard::focusWatchScript());
    EXPECT_FALSE(page().userScripts[0].allFrames);
    EXPECT_EQ(evaluated(), std::vector<std::string>{keyboard::focusWatchScript()});
    EXPECT_TRUE(plugin->hidesAccessoryBar());
    EXPECT_FALSE(plugin->visible());
}

// Trace: the first false matches the hidden start and is dropped; true shows; the second true is a
// repeat; "yes" and null are not booleans and change nothing; false hides; the next false is a
// repeat; true shows again. Three changes with two scripts each make the six expected.
TEST_F(Keyboard, FocusReportsBecomeTheEventsInOrderAndRepeatsAreDropped) {
    page().clearScripts();
    report(false);  // already hidden
    report(true);
    report(true);
    report("yes");  // not a report
    report(false);
    report(nullptr);
    report(false);
    report(true);
    EXPECT_EQ(sent(), (std::vector<std::string>{kShown, kShownToo, kHidden, kHiddenToo, kShown, kShownToo}));
    EXPECT_TRUE(plugin->visible());
}

TEST_F(Keyboard, AfterAPageResetNothingStaleFires) {
    report(true);
    page().clearScripts();
    // The reset clears the visible state silently. The false that follows is then a repeat and
    // sends nothing, while the next true counts as a change again. Had the old state been kept,
    // the new page would be told of a hide it never saw and would miss its first show.
    PLDNotificationCenter::defaultCenter().post(PLDPluginResetNotification, &page());
    EXPECT_FALSE(plugin->visible());
    report(false);  // the new page starts unfocused: nothing to tell
    EXPECT_EQ(sent(), std::vector<std::string>{});
    report(true);
    EXPECT_EQ(sent(), (std::vector<std::string>{kShown, kShownToo}));
}

TEST_F(Keyboard, FlagsIgnoreNullAndAbsentArguments) {
    // The rows build on each other: null and an empty list must leave the value set by the row
    // before. That is why they are tried after false and again after true. The first row also
    // turns off the accessory bar setting, which starts as true.
    const struct {
        Json arguments;
        bool hidesBar;
        bool scrollDisabled;
    } cases[] = {
        {Json::array({false}), false, false},
        {Json::array(), false, false},
        {Json::array({nullptr}), false, false},
        {Json::array({true}), true, true},
        {Json::array({nullptr}), true, true},
        {Json::array(), true, true},
        {Json::array({false}), false, false},
    };
    for (const auto& c : cases) {
        call("hideKeyboardAccessoryBar", c.arguments);
        call("disableScroll", c.arguments);
        EXPECT_EQ(plugin->hidesAccessoryBar(), c.hidesBar) << c.arguments.dump();
        EXPECT_EQ(plugin->scrollDisabled(), c.scrollDisabled) << c.arguments.dump();
    }
}

TEST_F(Keyboard, DisableScrollHoldsOnChangesOnlyAndAgainOnEachLoadedPage) {
    page().clearScripts();
    // The braces make a one-element JSON array. Scrolling is not held at the start, so this false
    // is no change; of the two that follow, just the first true is.
    call("disableScroll", {false});  // no change
    call("disableScroll", {true});
    call("disableScroll", {true});
    EXPECT_EQ(evaluated(), std::vector<std::string>{keyboard::scrollHoldScript(true)});
    // A freshly loaded page knows nothing of the hold, so it is sent again while the setting is
    // on. Once it is off, a page load has nothing to send, as the last check shows.
    PLDNotificationCenter::defaultCenter().post(PLDPageDidLoadNotification, &page());
    EXPECT_EQ(evaluated(), std::vector<std::string>{keyboard::scrollHoldScript(true)});
    call("disableScroll", {false});
    EXPECT_EQ(evaluated(), std::vector<std::string>{keyboard::scrollHoldScript(false)});
    PLDNotificationCenter::defaultCenter().post(PLDPageDidLoadNotification, &page());
    EXPECT_EQ(evaluated(), std::vector<std::string>{});
}

TEST_F(Keyboard, CloseBlursTheFocusedElementAndShowOnlyLogs) {
    page().clearScripts();
    // Closing works by taking the focus from the active element. Showing has no such counterpart
    // and runs no script.
    call("close");
    EXPECT_EQ(evaluated(), std::vector<std::string>{keyboard::blurScript()});
    EXPECT_NE(keyboard::blurScript().find("document.activeElement.blur()"), std::string::npos);
    call("show");
    EXPECT_EQ(evaluated(), std::vector<std::string>{});
    EXPECT_TRUE(logs->contains("Showing keyboard not supported in iOS due to platform limitations."));
}

TEST_F(Keyboard, NoActionAnswers) {
    page().clearScripts();
    for (const char* action : {"hideKeyboardAccessoryBar", "disableScroll", "close", "show"}) call(action, {true});
    // An answer to a command would reach the page as a script naming nativeCallback. Its absence
    // shows that the four actions finish silently, so a caller must not wait for a result.
    for (const auto& script : scripts()) EXPECT_EQ(script.find("nativeCallback"), std::string::npos) << script;
}

}  // namespace
}  // namespace pallad::test
