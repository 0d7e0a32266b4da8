#include "base/JsonParser.h"

#include <gtest/gtest.h>

#include "base/JsonText.h"

namespace pallad {
namespace {

TEST(JsonParser, ParsesWhatTheLibraryParses) {
    const char* texts[] = {
        "null", "true", "false", "0", "-0", "42", "-42", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "1e-400", "3.25", "-1.5e-3", "1E+2", "\"\"", R"("a\"b\\c\/d")",
        R"("\b\f\n\r\t")", R"("\u00e9\u20AC\ud83d\ude00")", "\"é€😀\"", " [ 1 , [ ] , { } , [ [ 2 ] ] ] ",
        R"({"b":1,"a":[true,null],"c":{"d":"e"}})", R"({"k":1,"k":2})", "\t\r\n[]\n",
    };
    for (const char* text : texts) {
        auto parsed = parseJson(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, Json::parse(text)) << text;
        EXPECT_EQ(parsed->type(), Json::parse(text).type()) << text;
    }
}

TEST(JsonParser, KeepsMemberOrder) {
    EXPECT_EQ(parseJson(R"({"z":1,"a":2,"m":3})")->dump(), R"({"z":1,"a":2,"m":3})");
}

TEST(JsonParser, RefusesWhatIsNotJson) {
    const std::string texts[] = {
        "", " ", "[", "]", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}", "01", "1.", ".5", "-",
        "1e", "+1", "tru", "nul", "[1 2]", "\"abc", "\"a\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"",
        "\"\\ud800\\u0041\"", std::string("\"a\x01\""), "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "1e400",
        "[] []", "NaN", "'a'",
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
    };
    for (const auto& text : texts) {
        std::string error;
        EXPECT_FALSE(parseJson(text, &error)) << text;
        EXPECT_NE(error.find("syntax error at byte"), std::string::npos) << text;
    }
    EXPECT_TRUE(parseJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
}

TEST(JsonParser, LongStringsWithEscapesAtEveryOffset) {
    for (std::size_t at = 0; at < 20; ++at) {
        std::string plain(40, 'x');
        std::string text = "\"" + plain.substr(0, at) + "\\n" + plain.substr(at) + "é\"";
        EXPECT_EQ(parseJson(text), Json(plain.substr(0, at) + "\n" + plain.substr(at) + "é")) << at;
    }
}

}  // namespace
}  // namespace pallad
