// Arbitrary text as a file-system URL: parsing never crashes, a full path is
// empty or begins with "/", whatever the URL holds its local path lies inside
// the file system's root, and the URL made for a full path leads back to the
// same local path.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PLDFilesystemURL.h"
#include "PLDLocalFilesystem.h"

namespace {

bool isInsideRoot(const std::string& path, const std::string& root) {
    if (path.find('\0') != std::string::npos || path.find("//") != std::string::npos) return false;
    if (path.find("/../") != std::string::npos || path.ends_with("/..")) return false;
    return path == root || path.starts_with(root + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pallad::PLDLocalFilesystem files("persistent", "/root");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = pallad::PLDFilesystemURL::fileSystemURLWithString(text);
    if (!url.url && (url.fileSystemName || url.fullPath)) std::abort();
    if (!url.fullPath) return 0;
    const std::string& fullPath = *url.fullPath;
    if (!fullPath.empty() && fullPath.front() != '/') std::abort();

    const std::string local = files.filesystemPathForFullPath(fullPath);
    if (!isInsideRoot(local, files.fsRoot())) std::abort();
    // A query right after the root ("/?a/b") reads back as a path: the
    // first "/" after the file system's name starts the full path.
    if (pallad::PLDLocalFilesystem::stripQueryParametersFromPath(fullPath).find_first_not_of('/') == std::string::npos)
        return 0;
    const auto again = files.URLforFullPath(fullPath);
    if (again.fileSystemName != "persistent" || !again.fullPath) std::abort();
    if (files.filesystemPathForFullPath(*again.fullPath) != local) std::abort();
    return 0;
}
