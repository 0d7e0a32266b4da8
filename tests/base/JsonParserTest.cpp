/*
 * Holds parseJson to the behaviour of the Json library's own parser on valid text, and pins down
 * where it is on its own: the error wording, the nesting limit and the reading of unpaired
 * surrogates. Tables of texts drive most of the tests, and a failing case prints its text or its
 * offset.
 */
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
        // Equality alone is not enough, because Json compares numbers by value across integer and
        // floating types. 18446744073709551616 is one past the unsigned 64-bit range, so its type
        // shows which way it was read.
        EXPECT_EQ(parsed->type(), Json::parse(text).type()) << text;
    }
}

TEST(JsonParser, KeepsMemberOrder) {
    // A container sorted by key would give a, m, z here.
    EXPECT_EQ(parseJson(R"({"z":1,"a":2,"m":3})")->dump(), R"({"z":1,"a":2,"m":3})");
}

TEST(JsonParser, RefusesWhatIsNotJson) {
    const std::string texts[] = {
        "", " ", "[", "]", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}", "01", "1.", ".5", "-",
        "1e", "+1", "tru", "nul", "[1 2]", "\"abc", "\"a\\x\"", "\"\\u12\"", std::string("\"a\x01\""), "\"\xff\"",
        "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "1e400",
        "[] []", "NaN", "'a'",
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
    };
    for (const auto& text : texts) {
        std::string error;
        EXPECT_FALSE(parseJson(text, &error)) << text;
        // A refusal also has to fill in the message with a byte position.
        EXPECT_NE(error.find("syntax error at byte"), std::string::npos) << text;
    }
    // The limit itself is still accepted; the last text in the table above is one level deeper and
    // is refused.
    EXPECT_TRUE(parseJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
}

// The page's JSON.stringify writes half a surrogate pair as an escape of
// its own; it reads as U+FFFD, and what follows it is read as ever.
TEST(JsonParser, HalfASurrogatePairReadsAsTheReplacementCharacter) {
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {R"("half a pair: \uD83D")", "half a pair: \uFFFD"},
        {R"("\ud800")", "\uFFFD"},
        {R"("\udc00x")", "\uFFFDx"},
        {R"("\ude00\ud83d")", "\uFFFD\uFFFD"},
        {R"("\ud800\u0041")", "\uFFFDA"},
        {R"("\ud800\n")", "\uFFFD\n"},
        {R"("\ud800\ud83d\ude00")", "\uFFFD\U0001F600"},
        {R"("\ud83d\ude00\ude00")", "\U0001F600\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseJson(c.text), Json(c.value)) << c.text;
    EXPECT_EQ(parseJson(R"({"\ud800":["\udbff"]})"), Json::parse(R"({"\ufffd":["\ufffd"]})"));
    EXPECT_FALSE(parseJson(R"("\ud800\u12")"));  // a broken escape after the half is still an error
}

TEST(JsonParser, LongStringsWithEscapesAtEveryOffset) {
    // The escape moves through the first 20 positions of a 40-character string. At 2, for example,
    // the value is two x, a newline, 38 x and then é, so plain runs of different lengths meet an
    // escape and a multi-byte character.
    for (std::size_t at = 0; at < 20; ++at) {
        std::string plain(40, 'x');
        std::string text = "\"" + plain.substr(0, at) + "\\n" + plain.substr(at) + "é\"";
        EXPECT_EQ(parseJson(text), Json(plain.substr(0, at) + "\n" + plain.substr(at) + "é")) << at;
    }
}

}  // namespace
}  // namespace pallad
