/*
 * Decodes a response body to text, then lets the status decide whether that text is the result or
 * the error.
 */
#include "TextResponseSerializer.h"

#include "ResponseTextDecoding.h"

namespace pallad {

ResponseConversion TextResponseSerializer::responseObjectForResponse(const HttpResponse& response,
                                                                     std::span<const std::uint8_t> data) const {
    auto text = decodeResponseData(data, getEncoding(response));
    if (!text) return {false, std::nullopt, std::string(kUndecodableResponseText)};
    // A bad status still hands over the decoded text, as the error.
    if (!hasAcceptableStatusCode(response)) return {false, std::nullopt, std::move(text)};
    return {true, std::move(text), std::nullopt};
}

}  // namespace pallad
