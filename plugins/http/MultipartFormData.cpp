/*
 * Builds multipart/form-data bodies and the requests that carry them. The append methods store
 * each part as its headers plus either bytes in memory or an open file. segments() then lays the
 * parts out between boundary lines, and both body() and bodyStream() use that one layout, so the
 * two forms of the body agree byte for byte. For a page's request, multipartFormRequest() builds
 * the bare request, decodes the page's arrays into a form, and then sets the body and its headers.
 */
#include "MultipartFormData.h"

#include <cassert>
#include <cstdio>
#include <random>

#include "base/Base64.h"
#include "base/TextCase.h"

namespace pallad {
namespace {

constexpr std::string_view kCRLF = "\r\n";

// Works byte by byte, so UTF-8 names pass through unchanged: a"b becomes a%22b.
std::string quotedName(std::string_view name) {
    std::string out;
    for (char c : name) {
        switch (c) {
            case '"': out += "%22"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out += c;
        }
    }
    return out;
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

HttpHeaderFields fileHeaders(std::string_view name, std::string_view fileName, std::string_view mimeType) {
    return {{"Content-Disposition",
             "form-data; name=\"" + quotedName(name) + "\"; filename=\"" + quotedName(fileName) + "\""},
            {"Content-Type", std::string(mimeType)}};
}

// The string at `index` of the array `key`; nothing when it is missing or
// not a string.
const std::string* stringAt(const Json& bodyData, const char* key, std::size_t index) {
    auto array = bodyData.find(key);
    if (array == bodyData.end() || !array->is_array() || index >= array->size()) return nullptr;
    const Json& entry = (*array)[index];
    // The pointer leads into bodyData and is valid only as long as that value lives and is
    // unchanged.
    return entry.is_string() ? &entry.get_ref<const std::string&>() : nullptr;
}

// True only for an entry that exists and is null. A missing array or a short one gives false,
// which lets the caller tell a plain field from incomplete data.
bool isNullAt(const Json& bodyData, const char* key, std::size_t index) {
    auto array = bodyData.find(key);
    return array != bodyData.end() && array->is_array() && index < array->size() && (*array)[index].is_null();
}

}  // namespace

std::string makeMultipartBoundary() {
    // One generator per thread, seeded once, so that concurrent callers need no lock.
    static thread_local std::mt19937 random{std::random_device{}()};
    char text[32];
    // The text takes 9 + 16 characters and a terminating zero, 26 of the 32 bytes. The casts give
    // %X the unsigned int it expects, as the generator's result type may be wider.
    std::snprintf(text, sizeof text, "Boundary+%08X%08X", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    return text;
}

void MultipartFormData::appendPartWithFormData(Bytes data, std::string_view name) {
    parts_.push_back({{{"Content-Disposition", "form-data; name=\"" + quotedName(name) + "\""}}, {std::move(data), nullptr}});
}

void MultipartFormData::appendPartWithFileData(Bytes data, std::string_view name, std::string_view fileName,
                                               std::string_view mimeType) {
    parts_.push_back({fileHeaders(name, fileName, mimeType), {std::move(data), nullptr}});
}

void MultipartFormData::appendPartWithFile(std::shared_ptr<const ReadableFile> file, std::string_view name,
                                           std::string_view fileName, std::string_view mimeType) {
    parts_.push_back({fileHeaders(name, fileName, mimeType), {{}, std::move(file)}});
}

std::string MultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::vector<BodySegment> MultipartFormData::segments() const {
    // Holds memory segments with one file segment between each two, so n file parts give 2n + 1
    // segments. A field followed by a file gives the field with the file's headers, the file, and
    // the closing boundary.
    std::vector<BodySegment> segments(1);
    // Looks up the last segment on each call, because adding segments below can move the elements
    // and changes which one is last.
    auto text = [&](std::string_view piece) { append(segments.back().bytes, piece); };
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        // This CRLF belongs to the boundary that follows, not to the data of the part before it.
        if (i > 0) text(kCRLF);
        text("--" + boundary_);
        text(kCRLF);
        for (const auto& [name, value] : parts_[i].headers) {
            text(name + ": " + value);
            text(kCRLF);
        }
        text(kCRLF);
        const BodySegment& content = parts_[i].content;
        if (content.file) {
            segments.push_back(content);
            // Opens a fresh memory segment, so that the text after the file is not appended to the
            // file's own segment.
            segments.emplace_back();
        } else {
            segments.back().bytes.insert(segments.back().bytes.end(), content.bytes.begin(), content.bytes.end());
        }
    }
    text(kCRLF);
    text("--" + boundary_ + "--");
    text(kCRLF);
    return segments;
}

Bytes MultipartFormData::body() const {
    auto segments = this->segments();
    // With a file part there are at least three segments, and the first alone would be a cut-off
    // body.
    assert(segments.size() == 1);
    return std::move(segments.front().bytes);
}

std::shared_ptr<platform::HttpBodyStream> MultipartFormData::bodyStream() const {
    return std::make_shared<SegmentedBodyStream>(segments());
}

void setMultipartHeaderFields(HttpRequest& request, const MultipartFormData& form, std::uint64_t contentLength) {
    request.headerFields.set("Content-Type", form.contentType());
    request.headerFields.set("Content-Length", std::to_string(contentLength));
}

SerializationResult<MultipartFormData> multipartFormDataFromBodyData(const Json& bodyData, std::string boundary) {
    MultipartFormData form(std::move(boundary));
    if (bodyData.is_null()) return form;
    if (!bodyData.is_object()) return SerializationError{"the multipart body must be an object"};
    auto buffers = bodyData.find("buffers");
    if (buffers == bodyData.end() || buffers->is_null()) return form;
    if (!buffers->is_array()) return SerializationError{"\"buffers\" of the multipart body must be an array"};

    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const std::string part = "part " + std::to_string(i);
        const Json& buffer = (*buffers)[i];
        // An entry that is not a string takes the same error path as text that does not decode.
        auto bytes = buffer.is_string() ? base64Decode(buffer.get_ref<const std::string&>()) : std::nullopt;
        if (!bytes) return SerializationError{"the buffer of " + part + " is not Base64 text"};
        const std::string* name = stringAt(bodyData, "names", i);
        if (!name) return SerializationError{part + " has no name"};
        // Only an explicit null makes a plain field, and "types" is then not looked at. With two
        // buffers and "fileNames" of [null], part 0 is a field and part 1 fails below.
        if (isNullAt(bodyData, "fileNames", i)) {
            form.appendPartWithFormData(Bytes(std::move(*bytes)), *name);
            continue;
        }
        const std::string* fileName = stringAt(bodyData, "fileNames", i);
        const std::string* type = stringAt(bodyData, "types", i);
        if (!fileName) return SerializationError{part + " has neither a file name nor null in its place"};
        if (!type || !isValidHeaderValue(*type)) return SerializationError{part + " has no valid type"};
        form.appendPartWithFileData(Bytes(std::move(*bytes)), *name, *fileName, *type);
    }
    return form;
}

SerializationResult<HttpRequest> multipartFormRequest(const RequestSerializer& serializer, std::string method,
                                                      std::string_view urlString, const Json& bodyData,
                                                      std::string boundary) {
    // The lower-case copy serves the comparison only; the error text and the request keep the
    // caller's spelling.
    const std::string lower = lowercased(method);
    if (lower == "get" || lower == "head") return SerializationError{"a " + method + " request cannot carry a multipart body"};
    auto request = serializer.requestWithMethod(std::move(method), urlString, Json());
    if (!request) return request;
    auto form = multipartFormDataFromBodyData(bodyData, std::move(boundary));
    if (!form) return form.error();
    if (form.value().empty()) return request;

    request.value().body = form.value().body();
    // The length is read from the stored body, so the body has to be set first.
    setMultipartHeaderFields(request.value(), form.value(), request.value().body.size());
    return request;
}

}  // namespace pallad
