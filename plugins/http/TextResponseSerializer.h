#pragma once

#include <memory>

#include "ResponseSerializer.h"

namespace pallad {

// The error text of a body that no allowed charset decodes.
inline constexpr std::string_view kUndecodableResponseText =
    "Could not decode response data due to invalid or unknown charset encoding";

// The body as text decoded by its charset. A body that does not decode is a
// failure whatever the status, so the page never gets mangled text as success.
class TextResponseSerializer final : public ResponseSerializer {
public:
    static std::unique_ptr<TextResponseSerializer> serializer() { return std::make_unique<TextResponseSerializer>(); }

    ResponseConversion responseObjectForResponse(const HttpResponse& response,
                                                 std::span<const std::uint8_t> data) const override;
};

}  // namespace pallad
