#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pallad::camera {

// Names of the camera's files in the temporary folder begin with this.
inline constexpr std::string_view kTempFilePrefix = "pld_photo_";

// Writes `bytes` to a new file "pld_photo_<seconds since 1970>.<extension>"
// in `folder`, or, when that name is taken, "pld_photo_<seconds>-<n>.<extension>"
// with the first free n: never in place of a file. Its path, or an error text.
std::variant<std::filesystem::path, std::string> writeNewTempFile(const std::filesystem::path& folder,
                                                                  std::span<const std::uint8_t> bytes,
                                                                  std::string_view extension, std::int64_t seconds);

// Copies the file at `source` the same way, keeping its extension.
std::variant<std::filesystem::path, std::string> copyToNewTempFile(const std::filesystem::path& folder,
                                                                   const std::filesystem::path& source,
                                                                   std::int64_t seconds);

// Deletes every entry of `folder` (its subfolders included) whose path
// relative to it begins with the prefix; the paths that could not be deleted,
// each with its error.
std::vector<std::pair<std::filesystem::path, std::string>> deleteTempFiles(const std::filesystem::path& folder);

}  // namespace pallad::camera
