#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WebView.h"

namespace pallad {

// Audio and video extensions, answered memory-mapped and without HTTP fields.
bool isMediaExtension(std::string_view extension);

// "text/html" for no extension, the table's type, or
// "application/octet-stream" for an unknown one.
std::string mimeTypeForRequestExtension(std::string_view extension);

// The file a decoded request path names: the device's file after
// "/_app_file_"; `defaultPage` inside `root` for a path without extension;
// otherwise the path inside `root`. Nothing without a root (but for a device
// file), for a path leading out of the root, or for a path with a NUL: the
// system would end it there and serve another file ("a.css%00.png" would be
// "a.css" answered as an image).
std::optional<std::filesystem::path> fileForRequestPath(const std::optional<std::filesystem::path>& root,
                                                        std::string_view requestPath, std::string_view defaultPage);

// Answers a scheme task with a local file: a media file with data as a
// plain response; otherwise HTTP 200 with the file or 404 without a body,
// with "Content-Type" (from the request's extension) and "Cache-Control"
// "no-cache". `file` absent or unreadable means 404. A request with one
// byte range of the file gets 206 with that part, "Accept-Ranges" and
// "Content-Range" besides (416 with "Content-Range" when no byte of it is
// in the file), whatever the extension.
void answerWithLocalFile(platform::URLSchemeTask& task, const std::optional<std::filesystem::path>& file,
                         std::string_view requestExtension);

}  // namespace pallad
