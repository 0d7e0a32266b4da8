#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pallad {

// 128 bits shaped as a random (version 4, RFC 4122 variant) UUID in its
// upper-case textual form, "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
std::string versionFourUuidText(std::array<std::uint8_t, 16> bits);

// A new random UUID in the same form.
std::string randomUuidText();

// `bytes` random bytes from the system's generator, as lower-case hex: a
// token nobody can guess.
std::string randomHexToken(std::size_t bytes = 32);

}  // namespace pallad
