#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallad {

// The project's one table from file-name extension (any letter case, without
// the dot) to MIME type; nothing for an extension it does not know.
std::optional<std::string> mimeTypeForExtension(std::string_view extension);

// The extension of the last component of a path, without the dot; empty
// when it has none.
std::string pathExtension(std::string_view path);

}  // namespace pallad
