#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "HttpMessage.h"

namespace pallad {

// What a response serializer made of a response and its body.
struct ResponseConversion {
    // The status was 200 to 299 and the serializer could convert the body.
    bool accepted = false;
    // When accepted: the converted body, the record's "data".
    std::optional<std::string> responseObject;
    // When rejected: the body text the failure record carries as "error".
    std::optional<std::string> errorText;
    bool operator==(const ResponseConversion&) const = default;
};

// Turns a response body into the text the page receives. Any content type is
// accepted; only the status decides, besides the body itself.
class ResponseSerializer {
public:
    virtual ~ResponseSerializer() = default;
    virtual ResponseConversion responseObjectForResponse(const HttpResponse& response,
                                                         std::span<const std::uint8_t> data) const = 0;

protected:
    static bool hasAcceptableStatusCode(const HttpResponse& response) {
        return response.statusCode >= 200 && response.statusCode <= 299;
    }
};

// The response serializer of a response type: "text" and "json" give the
// body as decoded text (JSON unparsed), every other type as Base64.
std::unique_ptr<ResponseSerializer> responseSerializerForType(std::string_view responseType);

}  // namespace pallad
