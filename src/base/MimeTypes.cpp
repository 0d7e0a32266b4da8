/*
 * Derives a MIME type from a file name in two independent steps. pathExtension cuts the extension
 * out of a path with its letter case kept, and mimeTypeForExtension lowers the case and looks the
 * result up in a fixed table. Neither touches the file system, so the answer depends on the name
 * alone.
 */
#include "base/MimeTypes.h"

#include <map>

#include "base/TextCase.h"

namespace pallad {

std::optional<std::string> mimeTypeForExtension(std::string_view extension) {
    // Built on the first call and only read afterwards, so concurrent lookups need no lock. Keys
    // must be lower case and without a dot, or the lookup below can't find them: "PNG" matches
    // "png", while ".png" matches nothing.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"aac", "audio/aac"},           {"ac3", "audio/ac3"},         {"aiff", "audio/aiff"},
        {"aif", "audio/aiff"},          {"au", "audio/basic"},        {"avif", "image/avif"},
        {"bin", "application/octet-stream"}, {"bmp", "image/bmp"},   {"css", "text/css"},
        {"csv", "text/csv"},            {"flac", "audio/flac"},       {"gif", "image/gif"},
        {"gz", "application/gzip"},     {"heic", "image/heic"},       {"htm", "text/html"},
        {"html", "text/html"},          {"ico", "image/vnd.microsoft.icon"}, {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},          {"js", "text/javascript"},    {"json", "application/json"},
        {"m4a", "audio/mp4"},           {"m4v", "video/x-m4v"},       {"map", "application/json"},
        {"md", "text/markdown"},        {"mjs", "text/javascript"},   {"mov", "video/quicktime"},
        {"mp3", "audio/mpeg"},          {"mp4", "video/mp4"},         {"oga", "audio/ogg"},
        {"ogg", "audio/ogg"},           {"ogv", "video/ogg"},         {"otf", "font/otf"},
        {"pdf", "application/pdf"},     {"png", "image/png"},         {"svg", "image/svg+xml"},
        {"tif", "image/tiff"},          {"tiff", "image/tiff"},       {"ttf", "font/ttf"},
        {"txt", "text/plain"},          {"wasm", "application/wasm"}, {"wav", "audio/wav"},
        {"weba", "audio/webm"},         {"webm", "video/webm"},       {"webp", "image/webp"},
        {"woff", "font/woff"},          {"woff2", "font/woff2"},      {"xhtml", "application/xhtml+xml"},
        {"xml", "application/xml"},     {"zip", "application/zip"},
    };
    auto it = table.find(lowercased(extension));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string pathExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    // Only the last component counts, so the dot in "v1.2/readme" is not taken for an extension.
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".profile" gives an empty string, while
    // "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(last.substr(dot + 1));
}

}  // namespace pallad
