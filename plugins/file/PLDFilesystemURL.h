#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"

namespace pallad {

inline constexpr const char* kPLDFilesystemURLPrefix = "pldfile";
inline constexpr const char* kPLDAssetsLibraryScheme = "assets-library";
inline constexpr const char* kPLDAssetsLibraryPrefix = "assets-library://";

// A URL of an entry of the file plugin: "pldfile://localhost/<file system><full
// path>" or an "assets-library://" URL, taken apart into the file system's
// name and the entry's full path inside it.
struct PLDFilesystemURL {
    // Nothing but the URL when the text does not parse.
    static PLDFilesystemURL fileSystemURLWithString(std::string_view text);
    static PLDFilesystemURL fileSystemURLWithURL(const URL& url);

    static std::optional<std::string> filesystemNameForLocalURI(const URL& url);
    static std::optional<std::string> fullPathForLocalURI(const URL& url);

    // "pldfile://localhost/" + name + full path, nothing re-encoded.
    std::string absoluteURL() const;

    std::optional<URL> url;
    std::optional<std::string> fileSystemName;
    // Begins with "/", or is empty for the root of a file system; nothing
    // for a path holding a NUL.
    std::optional<std::string> fullPath;
};

}  // namespace pallad
