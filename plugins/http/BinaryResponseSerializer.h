#pragma once

#include <memory>

#include "ResponseSerializer.h"

namespace pallad {

// The body as standard Base64 (padded, one line). A rejected status still
// carries the body as decoded text, when it decodes, for the "error".
class BinaryResponseSerializer final : public ResponseSerializer {
public:
    static std::unique_ptr<BinaryResponseSerializer> serializer() {
        return std::make_unique<BinaryResponseSerializer>();
    }

    ResponseConversion responseObjectForResponse(const HttpResponse& response,
                                                 std::span<const std::uint8_t> data) const override;
};

}  // namespace pallad
