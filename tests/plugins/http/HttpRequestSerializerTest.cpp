/*
 * Pins down how request options become an HTTP request: the body and Content-Type, the header
 * fields, the URL and the timeout. Most tests go through build(), which runs the request builder
 * with a fixed client environment, so expected headers can be written out literally; one asks for
 * a serializer by name and calls it directly. No request is sent, and refused input shows up as a
 * result holding an error.
 */
#include "HttpRequestBuilder.h"

#include <gtest/gtest.h>

namespace pallad::test {
namespace {

// These values reappear in the default fields: the language as "en-US;q=1", the others in
// "Demo/1.0 (PC; iOS 6.1; Scale/1.00)".
HttpClientEnvironment environment() {
    HttpClientEnvironment env;
    env.preferredLanguages = {"en-US"};
    env.executableName = "Demo";
    env.shortVersion = "1.0";
    env.deviceModel = "PC";
    env.systemVersion = "6.1";
    return env;
}

SerializationResult<HttpRequest> build(HttpRequestOptions options) {
    return buildHttpRequest(options, environment());
}

// Copies by range, so zero bytes in a body survive the conversion.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(HttpRequestSerializer, EachSerializerNameEncodesItsBody) {
    // An empty contentType means the header must be absent. Null data gives that for "json",
    // "utf8" and "raw", while the form encoding still names its type with an empty body. The raw
    // body is given with its length of 3 because its first byte is zero and would end a C string.
    // In the form case, "a&b=c" becomes "a%26b%3Dc" so that the value cannot be read as further
    // pairs.
    const struct {
        const char* serializer;
        Json bodyData;
        std::optional<std::string> contentType;
        std::string body;
    } cases[] = {
        {"json", {{"b", {1, true, nullptr}}, {"a", "x/y"}}, "application/json", R"({"b":[1,true,null],"a":"x/y"})"},
        {"json", Json::array({1, "two"}), "application/json", R"([1,"two"])"},
        {"json", nullptr, std::nullopt, ""},
        {"utf8", {{"text", "caf\u00e9s"}}, "text/plain; charset=utf-8", "caf\xC3\xA9s"},
        {"utf8", {{"other", "x"}}, "text/plain; charset=utf-8", ""},
        {"utf8", nullptr, std::nullopt, ""},
        {"raw", Json::binary({0x00, 0xFF, 0x7F}), "application/octet-stream", std::string("\x00\xFF\x7F", 3)},
        {"raw", nullptr, std::nullopt, ""},
        {"default", {{"q", "a&b=c"}}, "application/x-www-form-urlencoded", "q=a%26b%3Dc"},
        {"urlencoded", Json::object(), "application/x-www-form-urlencoded", ""},
        {"JSON", {{"a", 1}}, "application/x-www-form-urlencoded", "a=1"},  // names are case-sensitive
        {"default", nullptr, "application/x-www-form-urlencoded", ""},
    };
    for (const auto& c : cases) {
        auto request = build({"POST", "https://example.com/api?x=1", c.serializer, c.bodyData});
        ASSERT_TRUE(request) << c.serializer << " " << c.bodyData.dump();
        EXPECT_EQ(request.value().headerFields.value("Content-Type"), c.contentType) << c.serializer;
        EXPECT_EQ(text(request.value().body), c.body) << c.serializer;
        // The query already in the URL stays as it is when the data travels in the body.
        EXPECT_EQ(request.value().url.absoluteString(), "https://example.com/api?x=1");
        EXPECT_EQ(request.value().method, "POST");
    }
}

TEST(HttpRequestSerializer, BodyDataTheEncodingCannotTakeFailsTheBuild) {
    // Binary values have no JSON or form encoding, and "\xFF" is not valid UTF-8. "utf8" wants an
    // object whose "text" is a string, though the table above shows that a missing "text" merely
    // gives an empty body. "raw" takes binary data and does not decode the Base64-looking string.
    const struct {
        const char* serializer;
        Json bodyData;
    } cases[] = {
        {"json", {{"buffer", Json::binary({1})}}},
        {"json", {{"bad", "\xFF"}}},
        {"utf8", "just a string"},
        {"utf8", {{"text", 5}}},
        {"raw", "AAEC"},
        {"raw", {{"data", "AAEC"}}},
        {"default", {{"buffer", Json::binary({1})}}},
    };
    for (const auto& c : cases) {
        auto request = build({"PUT", "https://example.com/", c.serializer, c.bodyData});
        // The replace handler lets the "\xFF" case be printed; dump() would otherwise throw on
        // invalid UTF-8 and hide the failure message.
        ASSERT_FALSE(request) << c.serializer << " " << c.bodyData.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_FALSE(request.error().message.empty());
    }
}

TEST(HttpRequestSerializer, PageHeaderFieldsReplaceDefaultsAndKeepTheirContentType) {
    auto request = build({"POST", "https://example.com/", "utf8", {{"text", "hi"}},
                          {{"content-type", "text/markdown"}, {"user-agent", "Mine/2"}, {"X-Trace", "abc"}}, 12.5});
    ASSERT_TRUE(request);
    // Names match regardless of case: the page's "user-agent" takes the place of the default
    // User-Agent instead of joining it, and its "content-type" wins over the serializer's
    // text/plain.
    EXPECT_EQ(request.value().headerFields,
              (HttpHeaderFields{{"Accept-Language", "en-US;q=1"},
                                {"user-agent", "Mine/2"},
                                {"content-type", "text/markdown"},
                                {"X-Trace", "abc"}}));
    EXPECT_EQ(text(request.value().body), "hi");
    EXPECT_EQ(request.value().timeoutInterval, 12.5);
}

TEST(HttpRequestSerializer, RefusesHeaderFieldsThatCouldBreakTheHeaderBlock) {
    // Line breaks in a value, a space in a name, an empty name, values that are not strings, and a
    // list in place of an object. Method, URL and body are valid, so the headers alone cause the
    // refusal.
    for (const Json& headers : {Json{{"X-A", "1\r\nX-Injected: 1"}}, Json{{"X-A", "a\nb"}}, Json{{"Bad Name", "1"}},
                                Json{{"", "1"}}, Json{{"X-Num", 5}}, Json{{"X-Null", nullptr}}, Json::array({"X-A"})}) {
        auto request = build({"POST", "https://example.com/", "json", {{"a", 1}}, headers});
        EXPECT_FALSE(request) << headers.dump();
    }
}

TEST(HttpRequestSerializer, UnparseableURLsFailTheBuild) {
    // A space in the host, an unclosed IPv6 bracket and a malformed percent escape.
    for (const char* url : {"https://exa mple.com/", "http://[::1/", "https://example.com/%zz"}) {
        auto request = build({"GET", url});
        ASSERT_FALSE(request) << url;
        EXPECT_NE(request.error().message.find(url), std::string::npos);
    }
}

TEST(HttpRequestSerializer, MethodsWithoutBodyPutParametersIntoTheURL) {
    // Parameters start a query with "?" or extend one with "&", and go before the fragment:
    // "/a#frag" with y=2 becomes "/a?y=2#frag". Null and an empty object leave the URL untouched,
    // and lowercase "get" counts as a method without body.
    const struct {
        const char* method;
        const char* url;
        Json parameters;
        const char* expectedURL;
    } cases[] = {
        {"GET", "https://example.com/a?x=1#top", nullptr, "https://example.com/a?x=1#top"},
        {"GET", "https://example.com/a", Json::object(), "https://example.com/a"},
        {"get", "https://example.com/a", {{"q", "a b"}}, "https://example.com/a?q=a%20b"},
        {"DELETE", "https://example.com/a?x=1", {{"y", 2}}, "https://example.com/a?x=1&y=2"},
        {"HEAD", "https://example.com/a#frag", {{"y", 2}}, "https://example.com/a?y=2#frag"},
    };
    for (const auto& c : cases) {
        // The serializer's body rules do not apply here: "raw" refuses an object as a body but
        // accepts one as URL parameters.
        for (const char* name : {"default", "json", "utf8", "raw"}) {
            auto serializer = requestSerializerNamed(name, environment());
            auto request = serializer->requestWithMethod(c.method, c.url, c.parameters);
            ASSERT_TRUE(request) << c.url;
            EXPECT_EQ(request.value().url.absoluteString(), c.expectedURL) << name << " " << c.method << " " << c.url;
            EXPECT_TRUE(request.value().body.empty());
            EXPECT_FALSE(request.value().headerFields.contains("Content-Type"));
        }
    }
}

TEST(HttpRequestSerializer, EveryRequestCarriesTheDefaultFields) {
    auto request = build({"GET", "https://example.com/"});
    ASSERT_TRUE(request);
    EXPECT_EQ(request.value().headerFields, (HttpHeaderFields{{"Accept-Language", "en-US;q=1"},
                                                              {"User-Agent", "Demo/1.0 (PC; iOS 6.1; Scale/1.00)"}}));
    // The timeout that applies when the options give none.
    EXPECT_EQ(request.value().timeoutInterval, 60);
}

}  // namespace
}  // namespace pallad::test
