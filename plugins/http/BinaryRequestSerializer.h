#pragma once

#include <memory>

#include "RequestSerializer.h"

namespace pallad {

// Sends the body data's byte buffer as it is, with the default
// "Content-Type" "application/octet-stream".
class BinaryRequestSerializer : public RequestSerializer {
public:
    static std::unique_ptr<BinaryRequestSerializer> serializer(const HttpClientEnvironment& environment);
    using RequestSerializer::RequestSerializer;

protected:
    SerializationResult<std::optional<EncodedBody>> encodeBody(const Json& parameters) const override;
};

}  // namespace pallad
