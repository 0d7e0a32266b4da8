#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "DefaultHeaderFields.h"
#include "HttpMessage.h"

namespace pallad {

// Builds requests with URL-encoded form bodies, and is the base of the other
// request serializers: it holds the header fields and the timeout that every
// request it builds carries, and leaves the body to encodeBody().
class RequestSerializer {
public:
    static std::unique_ptr<RequestSerializer> serializer(const HttpClientEnvironment& environment);
    explicit RequestSerializer(HttpHeaderFields defaultFields) : headerFields_(std::move(defaultFields)) {}
    virtual ~RequestSerializer() = default;

    // Starts as the default fields; a field set here replaces the default of
    // that name.
    HttpHeaderFields& headerFields() { return headerFields_; }
    const HttpHeaderFields& headerFields() const { return headerFields_; }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    // A request to `urlString` carrying the timeout, the header fields and
    // `parameters` (null: none) encoded as this serializer encodes bodies.
    // Fails when the URL does not parse or the parameters cannot be encoded.
    SerializationResult<HttpRequest> requestWithMethod(std::string method, std::string_view urlString,
                                                       const Json& parameters) const;

    // Adds the header fields the request lacks and encodes `parameters` into
    // it: for GET, HEAD and DELETE as a query appended to the URL, otherwise
    // as the body, with a default "Content-Type" unless the request has one.
    SerializationResult<HttpRequest> requestBySerializingRequest(HttpRequest request, const Json& parameters) const;

protected:
    struct EncodedBody {
        std::string contentType;
        Bytes bytes;
    };
    // The body for `parameters`, or nothing when there is none to send.
    virtual SerializationResult<std::optional<EncodedBody>> encodeBody(const Json& parameters) const;

private:
    HttpHeaderFields headerFields_;
    double timeoutInterval_ = 60;
};

// Bodies as compact JSON text: "application/json".
class JSONRequestSerializer : public RequestSerializer {
public:
    static std::unique_ptr<JSONRequestSerializer> serializer(const HttpClientEnvironment& environment);
    using RequestSerializer::RequestSerializer;

protected:
    SerializationResult<std::optional<EncodedBody>> encodeBody(const Json& parameters) const override;
};

// True for the methods whose parameters go into the URL: GET, HEAD, DELETE,
// in any letter case.
bool encodesParametersInURI(std::string_view method);

}  // namespace pallad
