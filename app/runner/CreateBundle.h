#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pallad::runner {

// Writes a minimal application bundle into `directory` (which must not exist
// or be empty): config.xml with the usual features, Info.plist and a www/
// folder with a first page and the page-side script. The app is named after
// the folder. An error text when it cannot.
std::optional<std::string> createBundle(const std::filesystem::path& directory);

}  // namespace pallad::runner
