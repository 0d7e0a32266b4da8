/*
 * Covers turning Json into text and back through writeJson and the pld_JSON functions, then the
 * two helpers that prepare text for the log. Failures are observed in two ways: writeJson reports
 * through its return value and error string, while the pld_JSON functions return nothing and write
 * to the log. Tests of the latter install a capturing sink before the calls and remove it at the
 * end.
 */
#include "base/JsonText.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/Log.h"
#include "platform/sim/CapturingLogSink.h"

namespace pallad {
namespace {

// Writes without indentation, and fails the calling test if the value is refused.
std::string compact(const Json& value) {
    std::string out;
    EXPECT_TRUE(writeJson(value, out, false));
    return out;
}

TEST(JsonText, ArraysAreCompactAndDictionariesPretty) {
    const Json array = Json::array({1, "two", Json::object({{"k", true}})});
    // The outermost value picks the layout for everything inside it: the object nested here stays
    // on one line, while the array inside the dictionary below is spread out.
    EXPECT_EQ(pld_JSONString(array), R"([1,"two",{"k":true}])");
    const Json dictionary = Json::object({{"a", 1}, {"b", Json::array({1, 2})}});
    EXPECT_EQ(pld_JSONString(dictionary), "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ]\n}");
}

TEST(JsonText, EscapesWhatAScriptCannotHoldRaw) {
    EXPECT_EQ(compact("q\"b\\n\n\t\x01"), R"("q\"b\\n\n\t\u0001")");
    // U+2028 and U+2029 are valid raw in JSON, but JavaScript treats them as line terminators, so
    // they are written as escapes. Other non-ASCII text goes out as it is.
    EXPECT_EQ(compact("line\u2028para\u2029"), R"("line\u2028para\u2029")");
    EXPECT_EQ(compact("é€😀"), "\"é€😀\"");
    EXPECT_EQ(compact(Json::array({0.5, -3, 18446744073709551615ULL, nullptr})),
              "[0.5,-3,18446744073709551615,null]");
}

TEST(JsonText, RefusesValuesThatAreNotJson) {
    Json deep = Json::array();
    // The loop wraps an array that already exists, so the result has kMaxJsonDepth + 2 levels and
    // is clearly past the limit.
    for (int i = 0; i < kMaxJsonDepth + 1; ++i) deep = Json::array({deep});
    const Json cases[] = {
        Json::binary({1, 2, 3}),
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        "\xc3\x28",               // broken sequence
        "\xed\xa0\x80",           // surrogate
        "\xc0\xaf",               // overlong
        Json::object({{"\xff", 1}}),  // key
        deep,
    };
    for (const auto& value : cases) {
        std::string out;
        std::string error;
        EXPECT_FALSE(writeJson(value, out, false, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(JsonText, ParsingLogsWhatWentWrong) {
    auto logs = platform::CapturingLogSink::install();
    EXPECT_EQ(pld_JSONObject(R"([1,{"a":2}])"), Json::array({1, Json::object({{"a", 2}})}));
    EXPECT_FALSE(pld_JSONObject("42"));
    EXPECT_FALSE(pld_JSONObject("[1,"));
    // Both refusals count: "42" is valid JSON but no container, and "[1," is cut short.
    // pld_JSONFragment below does take the bare number.
    EXPECT_EQ(logs->count("NSString JSONObject error: "), 2u);
    EXPECT_TRUE(logs->contains(", Malformed Data: [1,"));
    EXPECT_EQ(pld_JSONFragment("42"), Json(42));
    EXPECT_FALSE(pld_JSONFragment("nope"));
    EXPECT_FALSE(pld_JSONObject(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')));
    EXPECT_TRUE(pld_JSONObject(R"(["[[[[", "\"[[["])"));  // brackets in strings do not nest
    platform::CapturingLogSink::uninstall();
}

TEST(JsonText, ContainerEncoderLogsItsFailure) {
    auto logs = platform::CapturingLogSink::install();
    EXPECT_FALSE(pld_JSONString(Json::array({Json::binary({1})})));
    // The prefix of the message follows the type of the outermost value, NSArray here and
    // NSDictionary for the object below.
    EXPECT_TRUE(logs->contains("NSArray JSONString error: "));
    EXPECT_FALSE(pld_JSONString(Json::object({{"x", Json::binary({1})}})));
    EXPECT_TRUE(logs->contains("NSDictionary JSONString error: "));
    platform::CapturingLogSink::uninstall();
}

TEST(LogText, TruncatesAtCharactersNotBytes) {
    // The marker is added even when nothing was cut off.
    EXPECT_EQ(truncatedForLog("abc"), "abc[...]");
    const std::string exact(1024, 'x');
    EXPECT_EQ(truncatedForLog(exact + "yz"), exact + "[...]");
    std::string wide;
    for (int i = 0; i < 1030; ++i) wide += "é";
    std::string expected;
    for (int i = 0; i < 1024; ++i) expected += "é";
    // 1030 two-byte characters are 2060 bytes, and the cut keeps 1024 characters, which is 2048
    // bytes. Counting bytes would have kept only 512 of them.
    EXPECT_EQ(truncatedForLog(wide), expected + "[...]");
}

TEST(LogText, OneLineEscapesWhatCouldEndOrForgeALine) {
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"plain é 😀 \\ \"", "plain é 😀 \\ \""},
        {"a\nERROR: forged", "a\\nERROR: forged"},
        {"\r\t", "\\r\\t"},
        {std::string("nul\0here", 8), "nul\\u0000here"},
        {"\x1b[31m\x7f", "\\u001b[31m\\u007f"},
        {"next\u0085line\u2028sep\u2029", "next\\u0085line\\u2028sep\\u2029"},
        {"\xe2\x80", "\xe2\x80"},  // a cut sequence is left as it is
    };
    // Backslashes and quotes pass through unchanged, so the result is meant for reading and cannot
    // be turned back into the original without doubt: a real newline and a typed \n look alike.
    for (const auto& c : cases) EXPECT_EQ(oneLine(c.text), c.line) << c.text;
}

}  // namespace
}  // namespace pallad
