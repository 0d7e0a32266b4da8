/*
 * Checks how the bytes of an HTTP response become what the caller gets. getEncoding takes a
 * charset from the Content-Type header, decodeResponseData turns the body into UTF-8 text with it,
 * and a serializer chosen by type name combines that text or a Base64 form with the status into a
 * ResponseConversion. The tests follow the same path, first each decoding step alone and then the
 * serializers whole. Their cases sit in tables, with small helpers that build the response and its
 * bytes.
 */
#include "ResponseSerializer.h"

#include <gtest/gtest.h>

#include "ResponseTextDecoding.h"
#include "TextResponseSerializer.h"

namespace pallad::test {
namespace {

// A char iterator does not convert to uint8_t, so the braces pick the range constructor and copy
// the text. Each char becomes an unsigned byte: '\xE9' gives 0xE9 even where char is signed.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Without a contentType no header is set at all, which is a different input from a header that has
// no charset.
HttpResponse response(int status, std::optional<std::string> contentType = std::nullopt) {
    HttpResponse r{status, "https://example.com/final", {}};
    if (contentType) r.headerFields.set("Content-Type", *contentType);
    return r;
}

TEST(HttpResponseDecoding, CharsetComesFromTheContentType) {
    using Kind = ResponseCharset::Kind;
    // An expected value of {} means that no charset was named: no header, no parameter, or a
    // parameter with nothing after the equals sign. A charset that is named but not handled is
    // Unsupported instead, and the decoder treats the two differently. Names match whole, so
    // UTF-16 is Known while utf-16le is not.
    const struct {
        std::optional<std::string> contentType;
        ResponseCharset expected;
    } cases[] = {
        {std::nullopt, {}},
        {"text/plain", {}},
        {"text/plain; charset=", {}},
        {"text/html; charset=UTF-8", {Kind::Known, TextEncoding::UTF8}},
        {"text/html;Charset=\"utf-8\"; format=flowed", {Kind::Known, TextEncoding::UTF8}},
        {"text/plain; format=flowed; charset = latin1", {Kind::Known, TextEncoding::ISOLatin1}},
        {"text/plain; charset=windows-1252", {Kind::Known, TextEncoding::Windows1252}},
        {"text/plain; charset=ISO-8859-2", {Kind::Known, TextEncoding::ISOLatin2}},
        {"text/plain; charset=us-ascii", {Kind::Known, TextEncoding::ASCII}},
        {"text/plain; charset=UTF-16", {Kind::Known, TextEncoding::UTF16}},
        {"text/plain; charset=Shift_JIS", {Kind::Unsupported}},
        {"text/plain; charset=utf-16le", {Kind::Unsupported}},
        {"text/plain; charset=no-such-thing", {Kind::Unsupported}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getEncoding(response(200, c.contentType)), c.expected) << c.contentType.value_or("(none)");
}

TEST(HttpResponseDecoding, DecodesWithTheNamedCharsetOrTheFallbackChain) {
    using Kind = ResponseCharset::Kind;
    // The same value getEncoding gives when no charset is named. It selects the chain UTF-8, then
    // Windows-1252, then ISO-8859-1; byte 0x80 becoming the euro sign shows that Windows-1252 is
    // tried before ISO-8859-1.
    const ResponseCharset none{};
    // Data with a zero byte is built with an explicit length, since a plain literal would end at
    // that byte. For UTF-16 a byte order mark sets the order and is left out of the text, and
    // without one the bytes are read high byte first. Three bytes, or D800 without its second
    // half, give nothing.
    const struct {
        std::string data;
        ResponseCharset charset;
        std::optional<std::string> expected;
    } cases[] = {
        {"caf\xC3\xA9", none, "caf\u00e9"},
        {"caf\xC3\xA9", {Kind::Known, TextEncoding::UTF8}, "caf\u00e9"},
        // Not UTF-8: the fallback reads it as Windows-1252, a named UTF-8 refuses it.
        {"caf\xE9 \x80", none, "caf\u00e9 \u20ac"},
        {"caf\xE9", {Kind::Known, TextEncoding::UTF8}, std::nullopt},
        {"\xED\xA0\x80", {Kind::Known, TextEncoding::UTF8}, std::nullopt},  // a surrogate
        {"\xC0\xAF", {Kind::Known, TextEncoding::UTF8}, std::nullopt},      // overlong "/"
        {"\xE2\x82", {Kind::Known, TextEncoding::UTF8}, std::nullopt},      // cut short
        {std::string("a\0b", 3), {Kind::Known, TextEncoding::UTF8}, std::string("a\0b", 3)},
        // 0x81 has no Windows-1252 character; ISO-8859-1 takes every byte.
        {"\x81", none, "\u0081"},
        {"\xB5", {Kind::Known, TextEncoding::ISOLatin2}, "\u013e"},
        {"\xB5", {Kind::Known, TextEncoding::ASCII}, std::nullopt},
        {"plain", {Kind::Known, TextEncoding::ASCII}, "plain"},
        {std::string("\xFE\xFF\x00h\x00i", 6), {Kind::Known, TextEncoding::UTF16}, "hi"},
        {std::string("\xFF\xFEh\x00i\x00", 6), {Kind::Known, TextEncoding::UTF16}, "hi"},
        {std::string("\x00h\x00i", 4), {Kind::Known, TextEncoding::UTF16}, "hi"},
        {std::string("\x00h\x00", 3), {Kind::Known, TextEncoding::UTF16}, std::nullopt},
        {std::string("\xD8\x00\x00h", 4), {Kind::Known, TextEncoding::UTF16}, std::nullopt},
        {"text", {Kind::Unsupported}, std::nullopt},
        {"", {Kind::Unsupported}, ""},
        {"", none, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeResponseData(bytes(c.data), c.charset), c.expected) << c.data;
}

TEST(HttpResponseDecoding, LongBodiesDecodeWhole) {
    // This byte run is not UTF-8, so the fallback must convert it, and each byte grows to two:
    // 100000 in, 200000 out. An output sized by the input length, or a conversion that stops after
    // one buffer, would fail here.
    std::string latin1(100000, '\xE9');
    auto text = decodeResponseData(bytes(latin1), {});
    // Has to stop the test on failure, because the optional is dereferenced below.
    ASSERT_TRUE(text);
    std::string expected;
    for (int i = 0; i < 100000; ++i) expected += "\u00e9";
    EXPECT_EQ(*text, expected);
}

// A response and what its body becomes.
struct ConversionCase {
    int status;
    std::optional<std::string> contentType;
    std::string data;
    // In the rows, the first value tells whether the response was accepted, the second is the
    // response object and the third the error text.
    ResponseConversion expected;
};

TEST(HttpResponseSerializer, TextTypesAcceptDecodableSuccessesOnly) {
    // Acceptance needs both a status from 200 to 299 and a body that decodes: 299 passes, 199 and
    // 302 do not. When decoding fails, the fixed message takes the place of the body, whatever the
    // status.
    const ConversionCase cases[] = {
        {200, "application/json", R"({"a":1})", {true, R"({"a":1})", std::nullopt}},
        {204, std::nullopt, "", {true, "", std::nullopt}},
        {299, "text/plain; charset=iso-8859-1", "\xE9", {true, "\u00e9", std::nullopt}},
        {200, std::nullopt, "\xE9t\xE9", {true, "\u00e9t\u00e9", std::nullopt}},
        {404, "text/plain; charset=utf-8", "Not here", {false, std::nullopt, "Not here"}},
        {302, std::nullopt, "", {false, std::nullopt, ""}},
        {199, std::nullopt, "early", {false, std::nullopt, "early"}},
        {200, "text/plain; charset=utf-8", "\xE9t\xE9", {false, std::nullopt, std::string(kUndecodableResponseText)}},
        {500, "text/plain; charset=utf-8", "\xE9", {false, std::nullopt, std::string(kUndecodableResponseText)}},
        {200, "text/plain; charset=Shift_JIS", "abc", {false, std::nullopt, std::string(kUndecodableResponseText)}},
    };
    // Both types share one table because "json" does not parse: {"a":1} comes back as the same
    // text.
    for (const char* type : {"text", "json"}) {
        auto serializer = responseSerializerForType(type);
        for (const auto& c : cases)
            EXPECT_EQ(serializer->responseObjectForResponse(response(c.status, c.contentType), bytes(c.data)),
                      c.expected)
                << type << " " << c.status << " " << c.data;
    }
}

TEST(HttpResponseSerializer, OtherTypesGiveBase64AndDecodedErrors) {
    // An accepted body is encoded from its raw bytes, so the charset plays no part: 0xE9 under
    // utf-8 still gives "6Q==". Only a rejected one is decoded, and if that fails there is no
    // error text, unlike the fixed message of the text types.
    const ConversionCase cases[] = {
        {200, "image/png", std::string("\x00\xFF\xFE\x10", 4), {true, "AP/+EA==", std::nullopt}},
        {200, "text/plain; charset=utf-8", "\xE9", {true, "6Q==", std::nullopt}},
        {200, std::nullopt, "", {true, "", std::nullopt}},
        // A rejected status carries the body as text, not Base64.
        {404, "text/plain; charset=utf-8", "Not here", {false, std::nullopt, "Not here"}},
        {500, std::nullopt, "\xE9", {false, std::nullopt, "\u00e9"}},
        {500, "text/plain; charset=utf-8", "\xE9", {false, std::nullopt, std::nullopt}},
    };
    // Type names are matched by exact case, so "TEXT" is not "text" and gets Base64.
    for (const char* type : {"arraybuffer", "blob", "", "TEXT"}) {
        auto serializer = responseSerializerForType(type);
        for (const auto& c : cases)
            EXPECT_EQ(serializer->responseObjectForResponse(response(c.status, c.contentType), bytes(c.data)),
                      c.expected)
                << type << " " << c.status;
    }
}

TEST(HttpResponseSerializer, Base64StaysOnOneLine) {
    std::string expected;
    // 100 bytes are 33 groups of three and one byte over, so 33 * 4 + 4 = 136 characters, long
    // enough to show up an encoder that wraps its lines.
    for (int i = 0; i < 33; ++i) expected += "eHh4";  // "xxx"
    expected += "eA==";
    auto conversion = responseSerializerForType("arraybuffer")
                          ->responseObjectForResponse(response(200), bytes(std::string(100, 'x')));
    EXPECT_EQ(conversion.responseObject, expected);
}

}  // namespace
}  // namespace pallad::test
