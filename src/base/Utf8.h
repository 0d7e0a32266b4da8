#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pallad {

// Length of the well-formed UTF-8 sequence starting a non-ASCII byte at `s`,
// or 0 when it is not well formed (overlong forms, surrogates and values
// above U+10FFFF included).
inline std::size_t utf8SequenceLength(const unsigned char* s, std::size_t left) {
    std::size_t n;
    std::uint32_t cp;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) { n = 2; cp = s[0] & 0x1F; }
    else if (s[0] >= 0xE0 && s[0] <= 0xEF) { n = 3; cp = s[0] & 0x0F; }
    else if (s[0] >= 0xF0 && s[0] <= 0xF4) { n = 4; cp = s[0] & 0x07; }
    else return 0;
    if (left < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

inline bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(bytes + i, text.size() - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The text with every malformed sequence replaced by U+FFFD.
inline std::string toValidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = bytes[i] < 0x80 ? 1 : utf8SequenceLength(bytes + i, text.size() - i);
        if (n == 0) {
            valid += "\xEF\xBF\xBD";
            ++i;
        } else {
            valid.append(text.substr(i, n));
            i += n;
        }
    }
    return valid;
}

// True when any of eight bytes (read as one word) is a control character, a
// quote, a backslash or non-ASCII: the bytes of a JSON string that need a
// closer look. Lets plain text be skipped eight bytes at a time.
inline bool jsonStringWordNeedsAttention(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t control = (w - ones * 0x20) & ~w & highs;  // some byte below 0x20
    return (control | hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\\')) | (w & highs)) != 0;
}

}  // namespace pallad
