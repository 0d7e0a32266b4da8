#pragma once

#include <optional>
#include <string_view>

#include "platform/View.h"

namespace pallad {

// "#RRGGBB" (hexadecimal digits in either case) as a colour; nothing for any
// other text.
std::optional<platform::Color> colorFromHexText(std::string_view text);

}  // namespace pallad
