// Arbitrary JSON as form parameters and as multipart body data: the encoders
// never crash, form text holds only escaped pairs, and a multipart body is
// always framed by its boundary.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormURLEncoding.h"
#include "MultipartFormData.h"
#include "base/JsonParser.h"

namespace {

bool isFormText(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/?%=&") ==
           std::string::npos;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = pallad::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;

    auto query = pallad::queryStringFromParameters(*value);
    if (query && !isFormText(query.value())) std::abort();

    auto form = pallad::multipartFormDataFromBodyData(*value, "B");
    if (form && !form.value().empty()) {
        const auto bytes = form.value().body();
        const std::string body(bytes.begin(), bytes.end());
        if (body.rfind("--B\r\n", 0) != 0 || !endsWith(body, "\r\n--B--\r\n")) std::abort();
    }
    return 0;
}
