#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HttpMessage.h"
#include "RequestSerializer.h"
#include "SegmentedBodyStream.h"

namespace pallad {

// "Boundary+" and 16 upper-case hex digits from two random 32-bit numbers.
std::string makeMultipartBoundary();

// A multipart/form-data body under one boundary, parts in the order added.
class MultipartFormData {
public:
    explicit MultipartFormData(std::string boundary) : boundary_(std::move(boundary)) {}

    // Names and file names are quoted as they are, except that '"', CR and LF
    // become %22, %0D and %0A (as browsers write them), so that no name can
    // end its header line or the part.
    void appendPartWithFormData(Bytes data, std::string_view name);
    void appendPartWithFileData(Bytes data, std::string_view name, std::string_view fileName,
                                std::string_view mimeType);
    // A file part whose bytes are read from `file` while the body is sent.
    void appendPartWithFile(std::shared_ptr<const ReadableFile> file, std::string_view name,
                            std::string_view fileName, std::string_view mimeType);

    const std::string& boundary() const { return boundary_; }
    bool empty() const { return parts_.empty(); }
    // "multipart/form-data; boundary=" and the boundary.
    std::string contentType() const;
    // Each part: "--boundary" CRLF (preceded by CRLF after the first), its
    // header lines, CRLF, its bytes; then CRLF "--boundary--" CRLF. Only
    // for forms whose parts are all in memory.
    Bytes body() const;
    // The same body, read piece by piece as it is sent.
    std::shared_ptr<platform::HttpBodyStream> bodyStream() const;

private:
    struct Part {
        HttpHeaderFields headers;
        BodySegment content;
    };

    std::vector<BodySegment> segments() const;

    std::string boundary_;
    std::vector<Part> parts_;
};

// The parts described by the page's body data: arrays "buffers" (Base64),
// "names", "fileNames" (null for a plain form field) and "types", one part per
// buffer. Fails when a buffer is not Base64, an entry a part needs is missing
// or of the wrong kind, or a type could end its header line. Null body data,
// or none under "buffers", gives no parts.
SerializationResult<MultipartFormData> multipartFormDataFromBodyData(const Json& bodyData, std::string boundary);

// Sets "Content-Type" with the form's boundary (replacing any other) and
// "Content-Length" of a multipart request.
void setMultipartHeaderFields(HttpRequest& request, const MultipartFormData& form, std::uint64_t contentLength);

// The serializer's request (no parameters) carrying the parts: "Content-Type"
// with the boundary (replacing any other) and "Content-Length". With no parts
// it stays the serializer's empty form body. GET and HEAD cannot carry one.
SerializationResult<HttpRequest> multipartFormRequest(const RequestSerializer& serializer, std::string method,
                                                      std::string_view urlString, const Json& bodyData,
                                                      std::string boundary);

}  // namespace pallad
