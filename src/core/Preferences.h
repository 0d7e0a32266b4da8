#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// The preference accessors over a dictionary whose keys are lower-cased.

// The value for `key` in any letter case, or nothing.
std::optional<Json> palladSettingForKey(const Json& settings, std::string_view key);

// The text for `key`; nothing when it is absent, not text or empty.
std::optional<std::string> palladTextSettingForKey(const Json& settings, std::string_view key);

// "true"/"1" and "false"/"0" in any letter case, or the numbers 1 and 0;
// any other value gives the default. An absent key is logged.
bool palladBoolSettingForKey(const Json& settings, std::string_view key, bool defaultValue);

// The leading decimal number of a text (0 when there is none), or a number,
// as a single-precision value; the default when absent.
double palladFloatSettingForKey(const Json& settings, std::string_view key, double defaultValue);

void setPalladSetting(Json& settings, Json value, std::string_view key);

// The platform's text-to-boolean rule: true when, after leading white space,
// an optional sign and leading zeros, the first character is one of
// "YyTt" or a digit 1 to 9.
bool platformTextToBool(std::string_view text);

}  // namespace pallad
