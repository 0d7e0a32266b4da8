#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pallad {

// 128 bits shaped as a random (version 4, RFC 4122 variant) UUID in its
// upper-case textual form, "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
std::string versionFourUuidText(std::array<std::uint8_t, 16> bits);

// A new random UUID in the same form.
std::string randomUuidText();

}  // namespace pallad
