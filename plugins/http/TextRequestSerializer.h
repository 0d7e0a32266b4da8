#pragma once

#include <memory>

#include "RequestSerializer.h"

namespace pallad {

// Sends the string under "text" of the body data as UTF-8, with the default
// "Content-Type" "text/plain; charset=utf-8". Body data without "text" sends
// that content type and no body.
class TextRequestSerializer : public RequestSerializer {
public:
    static std::unique_ptr<TextRequestSerializer> serializer(const HttpClientEnvironment& environment);
    using RequestSerializer::RequestSerializer;

protected:
    SerializationResult<std::optional<EncodedBody>> encodeBody(const Json& parameters) const override;
};

}  // namespace pallad
