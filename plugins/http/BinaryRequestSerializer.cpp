/*
 * Supplies the body step for requests whose parameters are raw bytes, starting from the default
 * header fields.
 */
#include "BinaryRequestSerializer.h"

namespace pallad {

std::unique_ptr<BinaryRequestSerializer> BinaryRequestSerializer::serializer(const HttpClientEnvironment& environment) {
    return std::make_unique<BinaryRequestSerializer>(defaultHeaderFields(environment));
}

SerializationResult<std::optional<RequestSerializer::EncodedBody>> BinaryRequestSerializer::encodeBody(
    const Json& parameters) const {
    // Null parameters are a success without a body: the result holds an empty optional, not an
    // error.
    if (parameters.is_null()) return std::optional<EncodedBody>();
    if (!parameters.is_binary()) return SerializationError{"the raw body must be a byte buffer"};
    return std::optional<EncodedBody>(EncodedBody{"application/octet-stream", parameters.get_binary()});
}

}  // namespace pallad
