// Arbitrary text as a path: normalizePath never leaves a ".." or an empty
// segment, keeps a leading "/" exactly when there was one and changes
// nothing the second time; as a full path the text maps inside the root.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PLDLocalFilesystem.h"

namespace {

bool hasDotDotOrEmptySegment(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) return false;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pallad::PLDLocalFilesystem;
    static PLDLocalFilesystem files("persistent", "/root");
    const std::string_view path(reinterpret_cast<const char*>(data), size);

    const std::string normalized = PLDLocalFilesystem::normalizePath(path);
    if (hasDotDotOrEmptySegment(normalized)) std::abort();
    if (normalized.starts_with('/') != path.starts_with('/')) std::abort();
    if (PLDLocalFilesystem::normalizePath(normalized) != normalized) std::abort();

    const std::string local = files.filesystemPathForFullPath(std::string(path));
    if (local != "/root" && !local.starts_with("/root/")) std::abort();
    if (local.find('\0') != std::string::npos || hasDotDotOrEmptySegment(local)) std::abort();
    return 0;
}
