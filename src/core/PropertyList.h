#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// Reads an XML property list into JSON: dict → object, array → array,
// string and date → string, integer and real → number, true/false →
// boolean, data → byte buffer. Nothing (and the reason in `error`) when the
// document is not a well-formed property list.
std::optional<Json> parsePropertyList(std::string_view document, std::string* error = nullptr);
std::optional<Json> readPropertyListFile(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace pallad
