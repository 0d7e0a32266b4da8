/*
 * Formats 16 bytes as a version 4 UUID and draws the random bytes for UUIDs and hex tokens from
 * std::random_device.
 */
#include "base/Uuid.h"

#include <random>

#include <fmt/format.h>

namespace pallad {

std::string versionFourUuidText(std::array<std::uint8_t, 16> bits) {
    // The upper four bits become the version: FF turns into 4F.
    bits[6] = static_cast<std::uint8_t>((bits[6] & 0x0F) | 0x40);
    // The top two bits become 10, so this byte's first digit is 8, 9, A or B.
    bits[8] = static_cast<std::uint8_t>((bits[8] & 0x3F) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02X}", bits[i]);
    }
    return text;
}

std::string randomUuidText() {
    std::random_device source;
    std::array<std::uint8_t, 16> bits{};
    for (auto& byte : bits) byte = static_cast<std::uint8_t>(source());
    return versionFourUuidText(bits);
}

std::string randomHexToken(std::size_t bytes) {
    std::random_device source;
    std::string text;
    // Each byte takes two digits, so the default 32 bytes give 64 characters.
    text.reserve(bytes * 2);
    for (std::size_t i = 0; i < bytes; ++i) text += fmt::format("{:02x}", static_cast<std::uint8_t>(source()));
    return text;
}

}  // namespace pallad
