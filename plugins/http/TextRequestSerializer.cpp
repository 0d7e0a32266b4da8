/*
 * Turns the JSON body data of a request into plain UTF-8 text bytes, or into an error when the
 * data has the wrong shape.
 */
#include "TextRequestSerializer.h"

namespace pallad {

std::unique_ptr<TextRequestSerializer> TextRequestSerializer::serializer(const HttpClientEnvironment& environment) {
    return std::make_unique<TextRequestSerializer>(defaultHeaderFields(environment));
}

SerializationResult<std::optional<RequestSerializer::EncodedBody>> TextRequestSerializer::encodeBody(
    const Json& parameters) const {
    // Null parameters give an empty optional, so no encoded body at all, while {} gives one with
    // the content type and zero bytes.
    if (parameters.is_null()) return std::optional<EncodedBody>();
    if (!parameters.is_object()) return SerializationError{"the text body must be an object with \"text\""};
    EncodedBody body{"text/plain; charset=utf-8", {}};
    if (auto text = parameters.find("text"); text != parameters.end()) {
        if (!text->is_string()) return SerializationError{"\"text\" of the body must be a string"};
        body.bytes = bytesFromText(text->get_ref<const std::string&>());
    }
    return std::optional<EncodedBody>(std::move(body));
}

}  // namespace pallad
