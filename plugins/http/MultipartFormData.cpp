#include "MultipartFormData.h"

#include <cstdio>
#include <random>

#include "core/Base64.h"
#include "core/TextCase.h"

namespace pallad {
namespace {

constexpr std::string_view kCRLF = "\r\n";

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

// The string at `index` of the array `key`; nothing when it is missing or
// not a string.
const std::string* stringAt(const Json& bodyData, const char* key, std::size_t index) {
    auto array = bodyData.find(key);
    if (array == bodyData.end() || !array->is_array() || index >= array->size()) return nullptr;
    const Json& entry = (*array)[index];
    return entry.is_string() ? &entry.get_ref<const std::string&>() : nullptr;
}

bool isNullAt(const Json& bodyData, const char* key, std::size_t index) {
    auto array = bodyData.find(key);
    return array != bodyData.end() && array->is_array() && index < array->size() && (*array)[index].is_null();
}

}  // namespace

std::string makeMultipartBoundary() {
    static thread_local std::mt19937 random{std::random_device{}()};
    char text[32];
    std::snprintf(text, sizeof text, "Boundary+%08X%08X", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    return text;
}

void MultipartFormData::appendPartWithFormData(Bytes data, std::string_view name) {
    parts_.push_back({{{"Content-Disposition", "form-data; name=\"" + quotedName(name) + "\""}}, std::move(data)});
}

void MultipartFormData::appendPartWithFileData(Bytes data, std::string_view name, std::string_view fileName,
                                               std::string_view mimeType) {
    parts_.push_back({{{"Content-Disposition",
                        "form-data; name=\"" + quotedName(name) + "\"; filename=\"" + quotedName(fileName) + "\""},
                       {"Content-Type", std::string(mimeType)}},
                      std::move(data)});
}

std::string MultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

Bytes MultipartFormData::body() const {
    Bytes out;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i > 0) append(out, kCRLF);
        append(out, "--" + boundary_);
        append(out, kCRLF);
        for (const auto& [name, value] : parts_[i].headers) {
            append(out, name + ": " + value);
            append(out, kCRLF);
        }
        append(out, kCRLF);
        out.insert(out.end(), parts_[i].bytes.begin(), parts_[i].bytes.end());
    }
    append(out, kCRLF);
    append(out, "--" + boundary_ + "--");
    append(out, kCRLF);
    return out;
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
        auto bytes = buffer.is_string() ? base64Decode(buffer.get_ref<const std::string&>()) : std::nullopt;
        if (!bytes) return SerializationError{"the buffer of " + part + " is not Base64 text"};
        const std::string* name = stringAt(bodyData, "names", i);
        if (!name) return SerializationError{part + " has no name"};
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
    const std::string lower = lowercased(method);
    if (lower == "get" || lower == "head") return SerializationError{"a " + method + " request cannot carry a multipart body"};
    auto request = serializer.requestWithMethod(std::move(method), urlString, Json());
    if (!request) return request;
    auto form = multipartFormDataFromBodyData(bodyData, std::move(boundary));
    if (!form) return form.error();
    if (form.value().empty()) return request;

    request.value().body = form.value().body();
    request.value().headerFields.set("Content-Type", form.value().contentType());
    request.value().headerFields.set("Content-Length", std::to_string(request.value().body.size()));
    return request;
}

}  // namespace pallad
