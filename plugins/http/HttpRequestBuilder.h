#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "DefaultHeaderFields.h"
#include "HttpMessage.h"
#include "RequestSerializer.h"

namespace pallad {

// A request command's arguments, as far as they shape the request.
struct HttpRequestOptions {
    std::string method;
    std::string url;
    // "json", "utf8", "raw", "multipart"; any other name (and "default", the
    // one of methods without a body) encodes a URL-encoded form.
    std::string serializerName = "default";
    // Null when there is none.
    Json bodyData = nullptr;
    // Field name to string; null when there are none.
    Json headers = nullptr;
    double requestTimeout = 60;
};

// The request serializer a serializer name selects (compared exactly).
// "multipart" selects the URL-encoded one: the multipart builder works on its
// request.
std::unique_ptr<RequestSerializer> requestSerializerNamed(std::string_view name,
                                                          const HttpClientEnvironment& environment);

// The request the command describes: the serializer chosen by name, the
// page's header fields over its defaults, the timeout, then the body (a
// multipart body under a fresh boundary for "multipart"). A failure is what
// the plugin answers with "status" -1: a URL that does not parse, header
// fields that are not strings or could break the header block, body data the
// encoding cannot take.
SerializationResult<HttpRequest> buildHttpRequest(const HttpRequestOptions& options,
                                                  const HttpClientEnvironment& environment);

}  // namespace pallad
