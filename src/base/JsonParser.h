#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// Parses one JSON text (RFC 8259) of any top-level kind. Strings must be
// UTF-8; a \u escape of half a surrogate pair reads as U+FFFD. Nesting
// deeper than kMaxJsonDepth is refused. Non-negative integers become
// unsigned numbers, negative ones signed, integers that do not fit and all
// other numbers doubles. On failure returns nothing and describes the reason
// in `error`.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);

}  // namespace pallad
