#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"

namespace pallad {

// Where the application starts, resolved against the main bundle: the start
// page, the error page and the files of the web folder.
class PLDStartPage {
public:
    // `webFolder` is a folder of the main bundle, a bundle inside it
    // ("*.bundle", "*.framework") or a URL; `startPage` is a file of it or a
    // URL; `errorPage` is the "ErrorUrl" preference, empty when unset.
    PLDStartPage(std::string webFolder, std::string startPage, std::string errorPage);

    // The start page with its query and fragment; nothing when its file is
    // missing.
    std::optional<URL> appUrl() const;
    std::optional<URL> errorURL() const;

    // A file of the web folder: "dir/name" is looked up as "name" inside
    // "<www>/dir" of the main bundle. Nothing when there is no such file.
    std::optional<std::string> pathForResource(std::string_view path) const;

private:
    std::string webFolder_;
    std::string startPage_;
    std::string errorPage_;
};

}  // namespace pallad
