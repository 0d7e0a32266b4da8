/*
 * Checks how the option text given when opening the in-app browser becomes an InAppBrowserOptions.
 * The text is split at commas, and an item counts only if it is one known key, in any case, and
 * one value around a single equals sign; otherwise the defaults stay. Switches turn their value
 * into on or off, text options keep it as written, and beforeload does some of both. Items apply
 * from left to right, so a later one replaces an earlier one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "InAppBrowserOptions.h"

namespace pallad::browser {
namespace {

TEST(InAppBrowserOptions, DefaultsWhenNothingApplies) {
    const InAppBrowserOptions defaults;
    EXPECT_TRUE(defaults.location);
    EXPECT_TRUE(defaults.toolbar);
    EXPECT_TRUE(defaults.toolbarTranslucent);
    EXPECT_EQ(defaults.toolbarPosition, "bottom");
    EXPECT_EQ(defaults.beforeLoad, "");
    EXPECT_FALSE(defaults.hidden);
    // Unset is not the same as empty: "closebuttoncaption=" sets a caption of no characters, while
    // here there is none.
    EXPECT_FALSE(defaults.closeButtonCaption);
    EXPECT_FALSE(defaults.toolbarColor);

    // Nothing that is not exactly one known key and one value changes them.
    for (const char* text : {"", ",", "location", "location=no=yes", "location = no", " location=no", "location =no",
                             "unknown=no", "=no", "location;no", "beforeload"}) {
        // Compares the whole structure, so a change to any compared field fails. Spaces are not
        // trimmed, which makes "location " an unknown key, and "location=no=yes" has one part too
        // many.
        EXPECT_EQ(parseInAppBrowserOptions(text), defaults) << '"' << text << '"';
    }
}

TEST(InAppBrowserOptions, ItemsSetTheirFields) {
    using Check = std::function<void(const InAppBrowserOptions&)>;
    // Each row brings its own check, since the rows look at different fields of different types.
    const struct {
        const char* text;
        Check check;
    } cases[] = {
        {"location=no,toolbar=yes",
         [](const auto& o) {
             EXPECT_FALSE(o.location);
             EXPECT_TRUE(o.toolbar);
         }},
        {"LOCATION=NO", [](const auto& o) { EXPECT_FALSE(o.location); }},
        {"Location=No,HideSpinner=YES", [](const auto& o) {
             EXPECT_FALSE(o.location);
             EXPECT_TRUE(o.hideSpinner);
         }},
        {"closebuttoncaption=Done Now", [](const auto& o) { EXPECT_EQ(o.closeButtonCaption, "Done Now"); }},
        {"closebuttoncaption=", [](const auto& o) { EXPECT_EQ(o.closeButtonCaption, ""); }},
        // Texts keep what was written even when it reads as a number or yes/no.
        {"closebuttoncaption=123", [](const auto& o) { EXPECT_EQ(o.closeButtonCaption, "123"); }},
        {"closebuttoncaption=-1.50", [](const auto& o) { EXPECT_EQ(o.closeButtonCaption, "-1.50"); }},
        {"presentationstyle=No", [](const auto& o) { EXPECT_EQ(o.presentationStyle, "No"); }},
        {"toolbarcolor=#ff0000,navigationbuttoncolor=#00FF00,closebuttoncolor=#0000ff",
         [](const auto& o) {
             // Only keys ignore case. Values keep theirs, so colours stay the text that was
             // written, as in "#00FF00".
             EXPECT_EQ(o.toolbarColor, "#ff0000");
             EXPECT_EQ(o.navigationButtonColor, "#00FF00");
             EXPECT_EQ(o.closeButtonColor, "#0000ff");
         }},
        {"toolbarposition=top", [](const auto& o) { EXPECT_EQ(o.toolbarPosition, "top"); }},
        {"toolbarposition=TOP", [](const auto& o) { EXPECT_EQ(o.toolbarPosition, "TOP"); }},
        {"transitionstyle=crossdissolve", [](const auto& o) { EXPECT_EQ(o.transitionStyle, "crossdissolve"); }},
        // A later item wins.
        {"hidden=yes,hidden=no", [](const auto& o) { EXPECT_FALSE(o.hidden); }},
        {"toolbarposition=top,toolbarposition=bottom", [](const auto& o) { EXPECT_EQ(o.toolbarPosition, "bottom"); }},
        // "1,5" is two items: "hidden=1" and the pair-less "5".
        {"hidden=1,5", [](const auto& o) { EXPECT_TRUE(o.hidden); }},
        {"lefttoright=yes,hidenavigationbuttons=1,cleardata=true,clearcache=y,clearsessioncache=9,"
         "enableviewportscale=YES,mediaplaybackrequiresuseraction=T,allowinlinemediaplayback=0.1,"
         "disallowoverscroll=+3",
         [](const auto& o) {
             // Every switch gets another spelling of on. "0.1" counts because it is a number other
             // than zero, "9" and "+3" for the same reason, and "y" and "T" by their first
             // character.
             EXPECT_TRUE(o.leftToRight);
             EXPECT_TRUE(o.hideNavigationButtons);
             EXPECT_TRUE(o.clearData);
             EXPECT_TRUE(o.clearCache);
             EXPECT_TRUE(o.clearSessionCache);
             EXPECT_TRUE(o.enableViewportScale);
             EXPECT_TRUE(o.mediaPlaybackRequiresUserAction);
             EXPECT_TRUE(o.allowInlineMediaPlayback);
             EXPECT_TRUE(o.disallowOverscroll);
         }},
        {"toolbartranslucent=no,toolbar=0", [](const auto& o) {
             // These two are on by default, so only a value that means off shows that the item was
             // read.
             EXPECT_FALSE(o.toolbarTranslucent);
             EXPECT_FALSE(o.toolbar);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(parseInAppBrowserOptions(c.text));
    }
}

TEST(InAppBrowserOptions, SwitchesReadNumbersByValueAndTextsByFirstCharacter) {
    // A value is tried as a number, then as yes or no, and last by its first character. "1e3" is
    // no number here but a text that starts with 1, so it is on. "nan" and "inf", which C's number
    // parsing would accept, are texts starting with n and i, so they are off. The long row is
    // zeros up to a final 1 and must be on; a conversion that loses so small a value would read it
    // as off.
    const struct {
        const char* value;
        bool hidden;
    } cases[] = {
        // Numbers: on unless zero, whatever their form.
        {"1", true}, {"-2", true}, {"1.5", true}, {"0.5", true}, {".5", true}, {"+.5", true}, {"5.", true},
        {"0", false}, {"-0", false}, {"0.000", false}, {"00", false},
        {"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         true},
        // yes/no in any case.
        {"yes", true}, {"YES", true}, {"No", false},
        // Texts: Y, T or 1..9 first means on; "0x10" and "1,5"-like forms are texts.
        {"true", true}, {"True", true}, {"y", true}, {"Yep", true}, {"2nd", true}, {"1e3", true},
        {"false", false}, {"off", false}, {"", false}, {"0x10", false}, {"-x", false}, {" 1", false},
        {".", false}, {"1.2.3", true}, {"nan", false}, {"inf", false}, {"1..", true},
    };
    for (const auto& c : cases) {
        // No trimming happens here either: " 1" begins with a space and is off.
        EXPECT_EQ(parseInAppBrowserOptions(std::string("hidden=") + c.value).hidden, c.hidden) << c.value;
    }
}

TEST(InAppBrowserOptions, BeforeLoadIsTheTextOrOnForAnyNumberOrYesNo) {
    // Numbers and yes or no all become "yes", so even "beforeload=no" and "beforeload=0" give that
    // mode. Other values keep their text and case: "GET" stays "GET", and "true" is not turned
    // into "yes". An empty value is a text as well, so it replaces the earlier "get".
    const struct {
        const char* text;
        const char* mode;
    } cases[] = {
        {"beforeload=get", "get"}, {"beforeload=post", "post"}, {"beforeload=GET", "GET"},
        {"beforeload=yes", "yes"}, {"beforeload=no", "yes"},    {"beforeload=0", "yes"},
        {"beforeload=1.5", "yes"}, {"beforeload=", ""},         {"beforeload=get,beforeload=", ""},
        {"BeforeLoad=true", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInAppBrowserOptions(c.text).beforeLoad, c.mode) << c.text;
}

}  // namespace
}  // namespace pallad::browser
