#include "core/PLDConfigParser.h"

#include <gtest/gtest.h>

namespace pallad {
namespace {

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
    EXPECT_EQ(parser.pluginsDict, (std::map<std::string, std::string>{
                                      {"device", "PLDDevice"}, {"camera", "PLDCamera"}, {"twice", "T"}}));
    EXPECT_EQ(parser.settings, Json({{"disallowoverscroll", "false"}}));
    EXPECT_EQ(parser.startupPluginNames, (std::vector<std::string>{"device", "camera", "twice", "twice"}));
    EXPECT_EQ(parser.startPage, "second.html");  // the last content element wins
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
    EXPECT_EQ(parseXml(document, parser, &error), XmlParseOutcome::SyntaxError);
    EXPECT_TRUE(parser.settings.empty());
}

}  // namespace
}  // namespace pallad
