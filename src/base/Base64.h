#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pallad {

// Base64 with the standard alphabet and "=" padding, no line breaks: the
// encoding of byte buffers on the bridge.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// The same text appended to `out`, written in place.
void appendBase64(std::span<const std::uint8_t> bytes, std::string& out);

// Accepts padded and unpadded text; anything outside the alphabet (blanks and
// line breaks included) makes it invalid.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace pallad
