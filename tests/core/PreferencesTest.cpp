/*
 * Checks how settings held in a JSON object are stored, looked up and converted. Keys are folded
 * to lower case on writing and matched in any case on reading, and each typed getter then applies
 * its own rule to odd values. Most rules are tables run through one loop, and the last test covers
 * a text conversion that needs no settings.
 */
#include "core/Preferences.h"

#include <gtest/gtest.h>

#include "platform/sim/CapturingLogSink.h"

namespace pallad {
namespace {

TEST(Preferences, KeysMatchInAnyLetterCase) {
    Json settings = Json::object();
    setPalladSetting(settings, "true", "DisallowOverscroll");
    EXPECT_EQ(settings.begin().key(), "disallowoverscroll");
    EXPECT_TRUE(palladBoolSettingForKey(settings, "DisallowOverScroll", false));
    EXPECT_EQ(palladSettingForKey(settings, "DISALLOWOVERSCROLL"), Json("true"));
}

// Text only where there is some: an empty text, another type or an absent
// key give nothing.
TEST(Preferences, TextRule) {
    const Json settings = {{"url", "http://127.0.0.1/events"}, {"empty", ""}, {"number", 3}};
    EXPECT_EQ(palladTextSettingForKey(settings, "URL"), "http://127.0.0.1/events");
    for (const char* key : {"empty", "number", "absent"}) EXPECT_EQ(palladTextSettingForKey(settings, key), std::nullopt) << key;
}

TEST(Preferences, BooleanRule) {
    // Text outside the recognised words falls back to the default, which is why "yes" appears with
    // both defaults. Spaces are not trimmed, so " true" counts as unrecognised too.
    const struct {
        Json value;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"TRUE", false, true}, {"true", false, true}, {"1", false, true},  {"FALSE", true, false},
        {"0", true, false},    {"yes", false, false}, {"yes", true, true}, {" true", false, false},
        {1, false, true},      {0, true, false},      {2, true, true},     {Json::array(), true, true},
    };
    for (const auto& c : cases) {
        const Json settings = {{"key", c.value}};
        EXPECT_EQ(palladBoolSettingForKey(settings, "Key", c.defaultValue), c.expected) << c.value;
    }
}

TEST(Preferences, AnAbsentBooleanIsLogged) {
    auto logs = platform::CapturingLogSink::install();
    EXPECT_TRUE(palladBoolSettingForKey(Json::object(), "AutoHideSplashScreen", true));
    EXPECT_FALSE(palladBoolSettingForKey(Json::object(), "Other", false));
    // The message quotes the key in the caller's spelling, not in the lower-case form under which
    // settings are stored.
    EXPECT_EQ(logs->lines(), (std::vector<std::string>{
                                 R"(The preference key "AutoHideSplashScreen" is not defined and will default to "TRUE")",
                                 R"(The preference key "Other" is not defined and will default to "FALSE")"}));
    platform::CapturingLogSink::uninstall();
}

TEST(Preferences, FloatRule) {
    // Text is read as far as it forms a number: "1e" gives 1 since its exponent has no digits, and
    // "letters" gives 0 instead of the default 99. Values pass through single precision, so 0.1
    // returns as the nearest float widened to double.
    const struct {
        Json value;
        double expected;
    } cases[] = {
        {"3000abc", 3000}, {"letters", 0},  {"  2.5", 2.5},        {"-1e3x", -1000}, {"1e", 1},
        {".5", 0.5},       {"+7", 7},       {"", 0},               {12.5, 12.5},     {true, 1},
        {"0.1", static_cast<double>(0.1f)}, {0.1, static_cast<double>(0.1f)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(palladFloatSettingForKey({{"k", c.value}}, "K", 99), c.expected) << c.value;
    }
    // The default is returned only here, where the key is absent.
    EXPECT_EQ(palladFloatSettingForKey(Json::object(), "K", 99), 99);
}

TEST(Preferences, PlatformTextToBoolean) {
    // Leading spaces, a sign and zeros are passed over and the next character decides: "  +0007"
    // comes down to 7 and is true, while "000" has nothing left and is false.
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"yes", true}, {"true", true}, {"T", true},   {"1", true},  {"  +0007", true},
        {"-5", true},  {"no", false}, {"0", false},   {"000", false}, {"", false}, {"false", false},
        {" x", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(platformTextToBool(text), expected) << text;
}

}  // namespace
}  // namespace pallad
