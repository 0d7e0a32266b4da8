#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pallad {

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file);

// Replaces `file` with `content` so that a crash or power loss at any moment
// leaves either the old content or the new, never a mix: the content goes to
// a temporary file beside it, is flushed to disk, and is renamed into place,
// and the directory entry is flushed too. Returns an error text on failure,
// in which case `file` is untouched and no temporary file is left behind.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace pallad
