/*
 * Turns a response body into Base64 text, or into decoded text when the status is not acceptable.
 */
#include "BinaryResponseSerializer.h"

#include "ResponseTextDecoding.h"
#include "base/Base64.h"

namespace pallad {

ResponseConversion BinaryResponseSerializer::responseObjectForResponse(const HttpResponse& response,
                                                                       std::span<const std::uint8_t> data) const {
    // The status is checked first, so a rejected body is never Base64-encoded.
    if (!hasAcceptableStatusCode(response))
        return {false, std::nullopt, decodeResponseData(data, getEncoding(response))};
    return {true, base64Encode(data), std::nullopt};
}

}  // namespace pallad
