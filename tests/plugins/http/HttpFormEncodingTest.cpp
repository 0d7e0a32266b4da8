/*
 * Checks how JSON parameters become the text of a urlencoded form. Accepted values are compared
 * with the exact string, which fixes order, brackets and escapes at once; refused ones must come
 * back as an error with a message.
 */
#include "FormURLEncoding.h"

#include <gtest/gtest.h>

#include "base/JsonText.h"

namespace pallad::test {
namespace {

TEST(HttpFormEncoding, WritesParametersAsSortedEscapedPairs) {
    // Lists repeat their key with "[]" and objects put the inner key in brackets. False is written
    // as 0, a whole 2.0 as 2, and null leaves the bare key without "=", while empty lists and
    // objects vanish.
    const struct {
        Json parameters;
        const char* expected;
    } cases[] = {
        {{{"b", "x y"}, {"a", {1, 2}}}, "a%5B%5D=1&a%5B%5D=2&b=x%20y"},
        {{{"q", "a&b=c"}}, "q=a%26b%3Dc"},
        {{{"p", {{"y", 2}, {"x", 1}}}}, "p%5Bx%5D=1&p%5By%5D=2"},
        {{{"gone", nullptr}, {"kept", "1"}}, "gone&kept=1"},
        {{{"t", true}, {"f", false}, {"n", -3}, {"d", 2.5}, {"whole", 2.0}, {"big", 1e21}},
         "big=1e%2B21&d=2.5&f=0&n=-3&t=1&whole=2"},
        // Only letters, digits and -._~/? pass; UTF-8 is escaped byte by byte.
        {{{"k", "-._~/?!*'();:@+$,#[]%"}}, "k=-._~/?%21%2A%27%28%29%3B%3A%40%2B%24%2C%23%5B%5D%25"},
        {{{"caf\u00e9", "\u20ac"}}, "caf%C3%A9=%E2%82%AC"},
        // Sorting is by the key's text: upper case before lower case.
        {{{"b", 1}, {"B", 2}, {"a", 3}}, "B=2&a=3&b=1"},
        {{{"list", {{{"id", 1}}, {{"id", 2}}}}}, "list%5B%5D%5Bid%5D=1&list%5B%5D%5Bid%5D=2"},
        {{{"m", {{"inner", {{"deep", "v"}}}}}}, "m%5Binner%5D%5Bdeep%5D=v"},
        // An empty key below the top level still gets its brackets.
        {{{"", {{"x", 1}}}}, "%5Bx%5D=1"},
        {{{"empty", Json::object()}, {"none", Json::array()}}, ""},
        {Json::object(), ""},
        {nullptr, ""},
        {Json::array({"a", "b"}), "%5B%5D=a&%5B%5D=b"},
    };
    for (const auto& c : cases) {
        auto query = queryStringFromParameters(c.parameters);
        ASSERT_TRUE(query) << c.parameters.dump();
        EXPECT_EQ(query.value(), c.expected) << c.parameters.dump();
    }
}

TEST(HttpFormEncoding, RefusesWhatHasNoFormText) {
    Json deep = 1;
    // Runs kMaxJsonDepth + 1 times, so the value ends up one level deeper than the limit. The
    // other case, binary data, has no text form at any depth.
    for (int i = 0; i <= kMaxJsonDepth; ++i) deep = Json{{"k", deep}};
    for (const Json& parameters : {Json{{"ok", 1}, {"buffer", Json::binary({1, 2})}}, deep}) {
        auto query = queryStringFromParameters(parameters);
        ASSERT_FALSE(query);
        EXPECT_FALSE(query.error().message.empty());
    }
}

}  // namespace
}  // namespace pallad::test
