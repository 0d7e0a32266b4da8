/*
 * Covers multipart bodies at two levels: the form on its own, with the fixed boundary "B" so that
 * the whole text can be compared, and a full request, whose boundary is random and has to be read
 * back from its Content-Type. The body data is a set of parallel lists, buffers, names, file names
 * and types, where one position makes one part. The later tests fix what happens when there are no
 * parts, when the lists do not fit together, and when the method takes no body.
 */
#include "MultipartFormData.h"

#include <gtest/gtest.h>

#include "HttpRequestBuilder.h"

namespace pallad::test {
namespace {

using namespace std::string_literals;

// Copies by range and not as a C string, so NUL bytes in a part are kept.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool isBoundary(std::string_view text) {
    constexpr std::string_view prefix = "Boundary+";
    // Nine characters of prefix and sixteen hexadecimal digits make 25. Lower-case digits do not
    // pass.
    return text.size() == prefix.size() + 16 && text.starts_with(prefix) &&
           text.find_first_not_of("0123456789ABCDEF", prefix.size()) == std::string_view::npos;
}

TEST(HttpMultipart, BoundaryIsFreshUpperCaseHex) {
    const std::string first = makeMultipartBoundary();
    EXPECT_TRUE(isBoundary(first)) << first;
    EXPECT_NE(makeMultipartBoundary(), first);
}

TEST(HttpMultipart, LaysOutFieldsAndFilesBetweenBoundaries) {
    // Buffers are Base64: "MQ==" is the text "1" and "AP8=" the bytes 00 FF. A null file name
    // makes a plain field, which has no Content-Type line.
    auto form = multipartFormDataFromBodyData({{"buffers", {"MQ==", "AP8="}},
                                               {"names", {"a", "upload"}},
                                               {"fileNames", {nullptr, "photo.jpg"}},
                                               {"types", {nullptr, "image/jpeg"}}},
                                              "B");
    ASSERT_TRUE(form);
    // The `s` at the end makes the literal a std::string of its full length; as a C string it
    // would stop at the NUL in the second part.
    EXPECT_EQ(text(form.value().body()), "--B\r\n"
                                                     "Content-Disposition: form-data; name=\"a\"\r\n"
                                                     "\r\n"
                                                     "1\r\n"
                                                     "--B\r\n"
                                                     "Content-Disposition: form-data; name=\"upload\"; "
                                                     "filename=\"photo.jpg\"\r\n"
                                                     "Content-Type: image/jpeg\r\n"
                                                     "\r\n"
                                                     "\x00\xFF\r\n"
                                                     "--B--\r\n"s);
    EXPECT_EQ(form.value().contentType(), "multipart/form-data; boundary=B");
}

TEST(HttpMultipart, NamesCannotBreakOutOfTheirQuotes) {
    MultipartFormData form("B");
    // A raw quote would end the name early and a raw line break would start a header of its own,
    // so both are percent-escaped. The part has no bytes but keeps its closing line break.
    form.appendPartWithFileData({}, "a\"b", "x\r\ny.txt", "text/plain");
    EXPECT_EQ(text(form.body()),
              "--B\r\nContent-Disposition: form-data; name=\"a%22b\"; filename=\"x%0D%0Ay.txt\"\r\n"
              "Content-Type: text/plain\r\n\r\n\r\n--B--\r\n");
}

TEST(HttpMultipart, RequestCarriesTheBodyItsTypeAndLength) {
    // The Content-Type given by the caller has to give way: without the boundary in it, the
    // receiver could not split the body.
    auto request = buildHttpRequest({"POST", "https://example.com/up", "multipart",
                                     {{"buffers", {"aGVsbG8="}}, {"names", {"greeting"}}, {"fileNames", {nullptr}}},
                                     {{"Content-Type", "application/json"}}},
                                    {});
    ASSERT_TRUE(request);
    const auto& fields = request.value().headerFields;
    const std::string contentType = *fields.value("Content-Type");
    constexpr std::string_view prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(contentType.starts_with(prefix)) << contentType;
    const std::string boundary = contentType.substr(prefix.size());
    ASSERT_TRUE(isBoundary(boundary)) << boundary;
    const std::string body = text(request.value().body);
    EXPECT_EQ(body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"greeting\"\r\n\r\nhello\r\n--" +
                        boundary + "--\r\n");
    EXPECT_EQ(fields.value("Content-Length"), std::to_string(body.size()));
}

TEST(HttpMultipart, NoPartsSendsAnEmptyForm) {
    // Empty lists, an empty object and null are treated alike: no multipart body is made, and the
    // request goes out as an empty urlencoded form.
    for (const Json& bodyData : {Json{{"buffers", Json::array()}, {"names", Json::array()}}, Json::object(), Json()}) {
        auto request = buildHttpRequest({"PUT", "https://example.com/up", "multipart", bodyData}, {});
        ASSERT_TRUE(request) << bodyData.dump();
        EXPECT_EQ(request.value().headerFields.value("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_FALSE(request.value().headerFields.contains("Content-Length"));
        EXPECT_TRUE(request.value().body.empty());
    }
}

TEST(HttpMultipart, BodyDataThatCannotMakeItsPartsFailsTheBuild) {
    // Among them: text that is not Base64, even by one trailing newline, values of the wrong kind,
    // more buffers than names, no file names at all, a file without a type, and a type with a line
    // break that would add a header. Each fails the whole build; no part is skipped.
    const Json cases[] = {
        {{"buffers", {"not base64!"}}, {"names", {"a"}}, {"fileNames", {nullptr}}},
        {{"buffers", {"QQ==\n"}}, {"names", {"a"}}, {"fileNames", {nullptr}}},
        {{"buffers", {42}}, {"names", {"a"}}, {"fileNames", {nullptr}}},
        {{"buffers", "QQ=="}, {"names", {"a"}}, {"fileNames", {nullptr}}},
        {{"buffers", {"QQ==", "QQ=="}}, {"names", {"a"}}, {"fileNames", {nullptr, nullptr}}},
        {{"buffers", {"QQ=="}}, {"names", {"a"}}},
        {{"buffers", {"QQ=="}}, {"names", {"a"}}, {"fileNames", {"f.txt"}}},
        {{"buffers", {"QQ=="}}, {"names", {"a"}}, {"fileNames", {"f.txt"}}, {"types", {"text/plain\r\nX: 1"}}},
        {{"buffers", {"QQ=="}}, {"names", {7}}, {"fileNames", {nullptr}}},
        Json::array({"QQ=="}),
    };
    for (const Json& bodyData : cases) {
        auto request = buildHttpRequest({"POST", "https://example.com/up", "multipart", bodyData}, {});
        ASSERT_FALSE(request) << bodyData.dump();
        EXPECT_FALSE(request.error().message.empty());
    }
}

TEST(HttpMultipart, GetAndHeadCannotCarryIt) {
    const Json bodyData = {{"buffers", {"QQ=="}}, {"names", {"a"}}, {"fileNames", {nullptr}}};
    // The lower-case "head" shows that the method is recognized whatever its case.
    for (const char* method : {"GET", "head"})
        EXPECT_FALSE(buildHttpRequest({method, "https://example.com/", "multipart", bodyData}, {})) << method;
    EXPECT_TRUE(buildHttpRequest({"DELETE", "https://example.com/", "multipart", bodyData}, {}));
}

}  // namespace
}  // namespace pallad::test
