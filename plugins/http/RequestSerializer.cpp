/*
 * Builds an HttpRequest from a method, a URL text and JSON parameters. requestWithMethod() parses
 * the URL and hands over to requestBySerializingRequest(), which fills in missing header fields
 * and then puts the parameters either into the URL or into a body made by the virtual
 * encodeBody(). Failures come back as SerializationError values, passed up unchanged from the
 * encoders.
 */
#include "RequestSerializer.h"

#include "FormURLEncoding.h"
#include "base/JsonText.h"
#include "base/TextCase.h"

namespace pallad {
namespace {

// `url` with `query` added to its query, in front of any fragment, so that
// the fragment stays a fragment.
std::optional<URL> appendingQuery(const URL& url, const std::string& query) {
    // With "/p?a=1#top" and "b=2", the text is cut back to "/p?a=1" and the result is
    // "/p?a=1&b=2#top"; a URL without a query gets "?" instead of "&".
    std::string text = url.absoluteString();
    std::string fragment;
    if (url.fragment()) {
        fragment = "#" + *url.fragment();
        text.resize(text.size() - fragment.size());
    }
    return URL::parse(text + (url.query() ? "&" : "?") + query + fragment);
}

}  // namespace

bool encodesParametersInURI(std::string_view method) {
    const std::string lower = lowercased(method);
    return lower == "get" || lower == "head" || lower == "delete";
}

std::unique_ptr<RequestSerializer> RequestSerializer::serializer(const HttpClientEnvironment& environment) {
    return std::make_unique<RequestSerializer>(defaultHeaderFields(environment));
}

SerializationResult<HttpRequest> RequestSerializer::requestWithMethod(std::string method, std::string_view urlString,
                                                                      const Json& parameters) const {
    // An empty text names nothing to send to.
    auto url = urlString.empty() ? std::nullopt : URL::parse(urlString);
    if (!url) return SerializationError{"the URL \"" + std::string(urlString) + "\" cannot be parsed"};
    // The timeout is copied in here, so a later setTimeoutInterval() affects only requests built
    // after it.
    return requestBySerializingRequest(HttpRequest{std::move(method), std::move(*url), timeoutInterval_, {}, {}},
                                       parameters);
}

SerializationResult<HttpRequest> RequestSerializer::requestBySerializingRequest(HttpRequest request,
                                                                                const Json& parameters) const {
    // A field already in the request wins over the serializer's own. This must run before the
    // "Content-Type" default below, so that a type set in headerFields_ also wins over the
    // encoder's.
    for (const auto& [name, value] : headerFields_) request.headerFields.setIfAbsent(name, value);

    if (encodesParametersInURI(request.method)) {
        auto query = queryStringFromParameters(parameters);
        if (!query) return query.error();
        // Returning early keeps a bare "?" or "&" off the URL.
        if (query.value().empty()) return request;
        auto url = appendingQuery(request.url, query.value());
        if (!url) return SerializationError{"the parameters do not make a valid URL"};
        request.url = std::move(*url);
        return request;
    }

    auto body = encodeBody(parameters);
    if (!body) return body.error();
    // The first test asks whether encoding succeeded, this one whether there is a body at all;
    // without one, no "Content-Type" is added either.
    if (body.value()) {
        request.headerFields.setIfAbsent("Content-Type", body.value()->contentType);
        request.body = std::move(body.value()->bytes);
    }
    return request;
}

// An empty parameter set still makes an (empty) form body.
SerializationResult<std::optional<RequestSerializer::EncodedBody>> RequestSerializer::encodeBody(
    const Json& parameters) const {
    auto query = queryStringFromParameters(parameters);
    if (!query) return query.error();
    return std::optional<EncodedBody>(EncodedBody{"application/x-www-form-urlencoded", bytesFromText(query.value())});
}

std::unique_ptr<JSONRequestSerializer> JSONRequestSerializer::serializer(const HttpClientEnvironment& environment) {
    return std::make_unique<JSONRequestSerializer>(defaultHeaderFields(environment));
}

SerializationResult<std::optional<RequestSerializer::EncodedBody>> JSONRequestSerializer::encodeBody(
    const Json& parameters) const {
    // Null means success with no body, which differs from an error and from an empty object, which
    // is still written out.
    if (parameters.is_null()) return std::optional<EncodedBody>();
    std::string text;
    std::string reason;
    if (!writeJson(parameters, text, false, &reason))
        return SerializationError{"the body cannot be written as JSON: " + reason};
    return std::optional<EncodedBody>(EncodedBody{"application/json", bytesFromText(text)});
}

}  // namespace pallad
