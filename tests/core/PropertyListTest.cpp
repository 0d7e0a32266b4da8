/*
 * Checks the conversion of XML property lists to JSON, from accepted kinds of values to refused
 * documents. Most inputs are short bodies put into a complete document by a helper, so that a
 * refusal comes from the body and not from a missing header. A refused document must give no value
 * and also leave a reason in the error text.
 */
#include "core/PropertyList.h"

#include <gtest/gtest.h>

namespace pallad {
namespace {

// The body lands directly inside the plist element, so an empty body or one with two elements
// tests the rule that a document holds exactly one value.
std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" + body + "</plist>";
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(PropertyList, ReadsEveryKind) {
    // The data element is split over indented lines, so its white space has to be ignored: AAEC
    // gives the bytes 0, 1, 2 and /w== gives 255. A date stays the text it was written as, and an
    // empty string element becomes "" instead of being dropped.
    auto value = parsePropertyList(plist(R"(<dict>
  <key>CFBundleDisplayName</key><string>Demo &amp; more</string>
  <key>Count</key><integer>-42</integer>
  <key>Ratio</key><real>2.5</real>
  <key>On</key><true/>
  <key>Off</key><false/>
  <key>When</key><date>2026-12-15T00:00:00Z</date>
  <key>Bytes</key><data>
    AAEC
    /w==
  </data>
  <key>UISupportedInterfaceOrientations</key>
  <array><string>UIInterfaceOrientationPortrait</string><dict><key>k</key><array/></dict></array>
  <key>Empty</key><string/>
</dict>)"));
    // This has to be a fatal check, because the next statement dereferences the optional.
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json({
                          {"CFBundleDisplayName", "Demo & more"},
                          {"Count", -42},
                          {"Ratio", 2.5},
                          {"On", true},
                          {"Off", false},
                          {"When", "2026-12-15T00:00:00Z"},
                          {"Bytes", Json::binary({0, 1, 2, 255})},
                          {"UISupportedInterfaceOrientations",
                           Json::array({"UIInterfaceOrientationPortrait", Json({{"k", Json::array()}})})},
                          {"Empty", ""},
                      }));
}

TEST(PropertyList, MalformedDocumentsAreRefusedWithAReason) {
    // The last case is balanced, well-formed XML, so only its 600 levels of nesting can get it
    // refused.
    const std::string cases[] = {
        plist("<dict><key>a</key>"),                          // XML syntax error
        "<dict><key>a</key><string>b</string></dict>",       // not a plist
        plist("<dict><string>no key</string></dict>"),        // value without key
        plist("<dict><key>a</key><key>b</key></dict>"),      // two keys
        plist("<array><key>a</key></array>"),                 // key in an array
        plist("<dict><key>n</key><integer>12x</integer></dict>"),
        plist("<dict><key>n</key><real>abc</real></dict>"),
        plist("<dict><key>d</key><data>!!</data></dict>"),
        plist("<dict><key>u</key><unknown/></dict>"),
        plist("<string>a</string><string>b</string>"),
        plist(""),
        plist("<string><b>bold</b></string>"),
        plist(repeated("<array>", 600) + repeated("</array>", 600)),  // nesting too deep
    };
    for (const auto& document : cases) {
        std::string error;
        // The document is cut to 200 characters in the failure message, as the nested one is
        // thousands of characters long.
        EXPECT_FALSE(parsePropertyList(document, &error)) << document.substr(0, 200);
        EXPECT_FALSE(error.empty());
    }
}

TEST(PropertyList, ScalarElementsHoldNoElements) {
    // The reason names the inner element, not the scalar around it. The second and third cases
    // place the scalar in an array and in a dictionary, so the rule is shown to hold below the
    // root as well.
    const std::pair<std::string, std::string> cases[] = {
        {"<true><dict/></true>", "element <dict> inside a value"},
        {"<array><false><array/></false></array>", "element <array> inside a value"},
        {"<dict><key>k</key><true><string>x</string></true></dict>", "element <string> inside a value"},
        {"<integer><key>k</key></integer>", "element <key> inside a value"},
    };
    for (const auto& [body, reason] : cases) {
        std::string error;
        EXPECT_FALSE(parsePropertyList(plist(body), &error)) << body;
        EXPECT_EQ(error, reason) << body;
    }
}

}  // namespace
}  // namespace pallad
