/*
 * Turns a command's options into a request, or into the reason there is none. buildHttpRequest
 * makes a serializer for each call, adjusts its header fields and timeout, and only then has the
 * body encoded, by the multipart builder or by the serializer itself. The settings must come first
 * because the request is built from that serializer.
 */
#include "HttpRequestBuilder.h"

#include "BinaryRequestSerializer.h"
#include "MultipartFormData.h"
#include "TextRequestSerializer.h"

namespace pallad {
namespace {

std::optional<SerializationError> setHeaderFields(RequestSerializer& serializer, const Json& headers) {
    if (headers.is_null()) return std::nullopt;
    if (!headers.is_object()) return SerializationError{"the header fields must be an object"};
    for (const auto& [name, value] : headers.items()) {
        // The first bad field ends the loop; fields set before it stay on the serializer, which
        // the caller drops along with the request.
        if (!isValidHeaderName(name)) return SerializationError{"\"" + name + "\" is not a valid header field name"};
        // The type test must come first, since get_ref throws when the value is not a string.
        if (!value.is_string() || !isValidHeaderValue(value.get_ref<const std::string&>()))
            return SerializationError{"the header field \"" + name + "\" must have a one-line string value"};
        serializer.headerFields().set(name, value.get<std::string>());
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<RequestSerializer> requestSerializerNamed(std::string_view name,
                                                          const HttpClientEnvironment& environment) {
    if (name == "json") return JSONRequestSerializer::serializer(environment);
    if (name == "utf8") return TextRequestSerializer::serializer(environment);
    if (name == "raw") return BinaryRequestSerializer::serializer(environment);
    return RequestSerializer::serializer(environment);
}

SerializationResult<HttpRequest> buildHttpRequest(const HttpRequestOptions& options,
                                                  const HttpClientEnvironment& environment) {
    auto serializer = requestSerializerNamed(options.serializerName, environment);
    // The defaults are already in place here, so a page's "user-agent" replaces the default
    // "User-Agent" instead of standing beside it.
    if (auto error = setHeaderFields(*serializer, options.headers)) return *error;
    serializer->setTimeoutInterval(options.requestTimeout);
    if (options.serializerName == "multipart")
        return multipartFormRequest(*serializer, options.method, options.url, options.bodyData,
                                    makeMultipartBoundary());
    return serializer->requestWithMethod(options.method, options.url, options.bodyData);
}

}  // namespace pallad
