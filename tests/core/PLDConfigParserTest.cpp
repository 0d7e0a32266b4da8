/*
 * Feeds XML text through parseXml into a PLDConfigParser and compares what the parser has gathered
 * at the end of the document. The parser acts as the receiver of parse events, so its public
 * fields are read only after parseXml has returned. The other cases cover a very large document
 * and input that has to end in a syntax error.
 */
#include "core/PLDConfigParser.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace pallad {
namespace {

// Returns the parser by value so that a test can read its fields. The outcome is checked with
// EXPECT because the ASSERT macros return without a value and so cannot be used in a function that
// returns one.
PLDConfigParser parse(const std::string& document) {
    PLDConfigParser parser;
    EXPECT_EQ(parseXml(document, parser), XmlParseOutcome::Parsed);
    return parser;
}

TEST(PLDConfigParser, CollectsPluginsPreferencesStartupPluginsAndTheStartPage) {
    auto parser = parse(R"(<?xml version="1.0"?>
<widget xmlns="http://www.w3.org/ns/widgets" xmlns:x="urn:other">
  <preference name="DisallowOverscroll" value="true"/>
  <preference name="disallowoverscroll" value="false"/>
  <content src="first.html"/>
  <feature name="Device">
    <param name="ios-package" value="PLDDevice"/>
    <param name="onload" value="true"/>
  </feature>
  <group><feature name="Camera"><param name="IOS-Package" value="PLDCamera" onload="TRUE"/></feature></group>
  <feature name="NoPackage"><param name="onload" value="yes"/></feature>
  <feature name="Twice"><param name="ios-package" value="T"/><param name="onload" value="true"/>
    <param name="other" onload="true"/></feature>
  <param name="ios-package" value="Outside"/>
  <x:content src="second.html"/>
  <Preference name="Ignored" value="case matters"/>
</widget>)");
    // Feature names become lower-case keys. NoPackage is missing because it names no package, and
    // the param outside any feature is not taken for one, so "Outside" appears nowhere.
    EXPECT_EQ(parser.pluginsDict, (std::map<std::string, std::string>{
                                      {"device", "PLDDevice"}, {"camera", "PLDCamera"}, {"twice", "T"}}));
    // Both spellings fold to one key and the later value wins. The element name itself is
    // case-sensitive, so Preference with a capital adds nothing.
    EXPECT_EQ(parser.settings, Json({{"disallowoverscroll", "false"}}));
    // Each onload mark adds an entry without a check for duplicates: Twice has one as a param
    // named onload and one as an attribute on another param, so it is listed two times. The mark's
    // value matches in any case, as TRUE does for Camera, but "yes" does not count.
    EXPECT_EQ(parser.startupPluginNames, (std::vector<std::string>{"device", "camera", "twice", "twice"}));
    EXPECT_EQ(parser.startPage, "second.html");  // the last content element wins
}

// Reading takes time in proportion to the file: with a look-up through all
// the preferences read so far for each new one, these would take minutes.
TEST(PLDConfigParser, ReadsTwoHundredThousandPreferences) {
    constexpr int kCount = 200000;
    std::string document = "<widget>";
    for (int i = 0; i < kCount; ++i) document += fmt::format(R"(<preference name="Key{}" value="{}"/>)", i, i);
    document += R"(<preference name="KEY7" value="again"/></widget>)";
    const auto parser = parse(document);
    // The document holds 200001 preference elements, but KEY7 folds onto key7 and adds no entry.
    ASSERT_EQ(parser.settings.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(parser.settings.begin().key(), "key0");
    EXPECT_EQ(parser.settings["key7"], "again");  // a repeated name keeps its place and takes the last value
    // Entries stay in document order. Sorted by text, key10 would come before key2 and position 8
    // would not hold key8.
    EXPECT_EQ(std::next(parser.settings.begin(), 8).key(), "key8");
    EXPECT_EQ(std::prev(parser.settings.end()).key(), fmt::format("key{}", kCount - 1));
    EXPECT_EQ(std::prev(parser.settings.end()).value(), std::to_string(kCount - 1));
}

TEST(PLDConfigParser, SyntaxErrorsReportTheirPosition) {
    PLDConfigParser parser;
    XmlParseError error;
    EXPECT_EQ(parseXml("<widget>\n  <feature name='a'>\n</widget>", parser, &error), XmlParseOutcome::SyntaxError);
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.column, 2);
}

TEST(PLDConfigParser, EntityDeclarationsAreRefused) {
    PLDConfigParser parser;
    XmlParseError error;
    const char* document = R"(<?xml version="1.0"?>
<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>
<w><preference name="x" value="&b;"/></w>)";
    // Expanding b would turn 8 references into 80 characters, and further levels would multiply
    // that again. Parsing stops with an error before the preference reaches the parser.
    EXPECT_EQ(parseXml(document, parser, &error), XmlParseOutcome::SyntaxError);
    EXPECT_TRUE(parser.settings.empty());
}

}  // namespace
}  // namespace pallad
