/*
 * Exercises the badge plugin at two levels: requestedNumber as a plain conversion, and the
 * commands as a caller sends them. A fixture test sends commands through a harness on a simulated
 * platform, then compares the answers, the numbers the launcher was told to show and the log.
 * Number and configuration are kept in the process-wide standard user defaults, so the fixture
 * puts a store in a temporary folder there, and some tests swap it again while the plugin runs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "APPBadge.h"
#include "core/PLDUserDefaults.h"
#include "platform/sim/CapturingLogSink.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

TEST(BadgeNumber, WhatASetArgumentAsksFor) {
    // Fractions are cut toward zero and the result is held between 0 and 2147483647, so 3.7 gives
    // 3, -4 gives 0 and 1e12 gives the upper end. Text counts by its leading number, or as 0
    // without one. A missing argument, an object or an array asks for no number at all, which is
    // not the same as asking for 0.
    const struct {
        std::optional<Json> argument;
        std::optional<std::int32_t> number;
    } cases[] = {
        {Json(3.7), 3},
        {Json(-3.7), 0},
        {Json(42), 42},
        {Json(-4), 0},
        {Json(1e12), 2147483647},
        {Json(2147483647.0), 2147483647},
        {Json(-1e300), 0},
        {Json("5"), 5},
        {Json("  12 apples"), 12},
        {Json("3.9"), 3},
        {Json("-8"), 0},
        {Json("99999999999999999999"), 2147483647},
        {Json("five"), 0},
        {Json(""), 0},
        {Json(true), 1},
        {Json(false), 0},
        {std::nullopt, std::nullopt},
        {Json::object({{"n", 1}}), std::nullopt},
        {Json::array({4}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(APPBadge::requestedNumber(c.argument), c.number) << (c.argument ? c.argument->dump() : "missing");
    }
}

class BadgePlugin : public ::testing::Test {
protected:
    // Members are built before this body runs, so the first plugin has already started when the
    // store in home takes effect.
    BadgePlugin() { PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(home.path() / "defaults.json")); }
    // The defaults and the log sink outlive the fixture, so later tests would inherit them if they
    // were left in place.
    ~BadgePlugin() override {
        PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>());
        platform::CapturingLogSink::uninstall();
    }

    // The one answer of a command.
    Json answer(const std::string& action, Json arguments = Json::array()) {
        const auto results = badge->call(action, std::move(arguments));
        EXPECT_EQ(results.size(), 1u) << action;
        // The expectation above does not stop the test, so front() has to be kept from an empty
        // list.
        if (results.empty()) return "no answer";
        EXPECT_EQ(results.front().status(), PLDCommandStatus_OK);
        EXPECT_FALSE(results.front().keepCallback());
        return results.front().message().value_or("no message");
    }
    const std::vector<std::pair<std::string, std::int64_t>>& shown() { return sim.launcherBadge().shown; }

    // Declaration order matters: the sink is installed before a plugin can log, and badge comes
    // last because it is built on sim and must be destroyed before it.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    TempDir home;
    TempBundle bundle{{{"www/index.html", ""}, {"Info.plist", TempBundle::infoPlist("<key>CFBundleIdentifier</key><string>org.example.notes</string>")}}};
    std::unique_ptr<PluginHarness<APPBadge>> badge = std::make_unique<PluginHarness<APPBadge>>(sim);
};

TEST_F(BadgePlugin, SetGetAndClearShowTheNumberOnTheLauncher) {
    EXPECT_EQ(answer("get"), 0);
    EXPECT_EQ(answer("set", {3.7}), 3);
    EXPECT_EQ(answer("get"), 3);
    // Nothing to set: the number stays and is the answer.
    EXPECT_EQ(answer("set", Json::array()), 3);
    EXPECT_EQ(answer("set", {nullptr}), 3);
    EXPECT_EQ(answer("set", {"5"}), 5);
    EXPECT_EQ(answer("set", {1e12}), 2147483647);
    EXPECT_EQ(answer("clear"), 0);
    using Shown = std::vector<std::pair<std::string, std::int64_t>>;
    // One entry for each set and for the clear, none for get. The two sets without a number show
    // the current 3 again, hence three entries of 3.
    EXPECT_EQ(shown(), (Shown{{"org.example.notes", 3}, {"org.example.notes", 3}, {"org.example.notes", 3},
                              {"org.example.notes", 5}, {"org.example.notes", 2147483647}, {"org.example.notes", 0}}));
}

TEST_F(BadgePlugin, TheNumberOutlivesThePluginAndIsShownAgainAtStart) {
    answer("set", {7});
    sim.launcherBadge().shown.clear();
    // The new plugin is built before the old one is released, so the 7 must have been kept at the
    // set itself; saving it on destruction would come too late.
    badge = std::make_unique<PluginHarness<APPBadge>>(sim);
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::int64_t>>{{"org.example.notes", 7}}));
    EXPECT_EQ(answer("get"), 7);
}

TEST_F(BadgePlugin, TheConfigurationIsKeptAndSavingNeverAnswers) {
    // This is a real null message, since a missing one would come back as the text "no message".
    EXPECT_EQ(answer("load"), nullptr);
    const Json config = {{"autoClear", true}, {"labels", {"a", "b"}}};
    EXPECT_TRUE(badge->call("save", {config}).empty());
    EXPECT_EQ(answer("load"), config);
    EXPECT_EQ(PLDUserDefaults::standardUserDefaults()->objectForKey("APPBadgeConfigKey"), config);
}

TEST_F(BadgePlugin, ASaveThatCannotBeStoredIsLoggedNotAnswered) {
    // A store whose folder is a file cannot be written.
    const auto blocked = home.path() / "file";
    std::ofstream(blocked) << "x";
    // The plugin is already running, so the save has to look up the current store rather than one
    // remembered from its start.
    PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(blocked / "defaults.json"));
    EXPECT_TRUE(badge->call("save", {Json::object({{"a", 1}})}).empty());
    EXPECT_TRUE(logs->contains("APPBadge: the configuration could not be saved"));
}

TEST_F(BadgePlugin, ANumberThatCannotBeKeptIsStillTheBadgesAndTheLogSaysSo) {
    const auto blocked = home.path() / "file";
    std::ofstream(blocked) << "x";
    PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(blocked / "defaults.json"));
    EXPECT_EQ(answer("set", {9}), 9);
    EXPECT_EQ(answer("get"), 9);
    EXPECT_TRUE(logs->contains("APPBadge: the badge number 9 could not be kept"));
}

TEST_F(BadgePlugin, CheckAndRequestAnswerWhetherTheDesktopCanShowIt) {
    EXPECT_EQ(answer("check"), true);
    EXPECT_EQ(answer("request"), true);
    // Changed while the plugin runs, so the desktop must be asked again for each command.
    sim.launcherBadge().available = false;
    EXPECT_EQ(answer("check"), false);
    EXPECT_EQ(answer("request"), false);
}

}  // namespace
}  // namespace pallad::test
