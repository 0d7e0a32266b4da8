#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pallad::runner {

using Preference = std::pair<std::string, std::string>;

// "NAME=VALUE" as a preference; nothing without a name or an "=".
std::optional<Preference> parsePreference(std::string_view text);

// The text of a config.xml with `preferences` added at the end of its
// <widget>, where they take the place of earlier ones of the same name;
// nothing when the text has no closing </widget>.
std::optional<std::string> withPreferences(const std::string& configXml, const std::vector<Preference>& preferences);

}  // namespace pallad::runner
