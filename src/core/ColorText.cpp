/*
 * Parses a colour text by reading three pairs of hexadecimal digits in place.
 */
#include "core/ColorText.h"

#include <charconv>

namespace pallad {

std::optional<platform::Color> colorFromHexText(std::string_view text) {
    // With the length fixed at 7, the pairs at offsets 1, 3 and 5 all lie inside the text.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const char* begin = text.data() + 1 + 2 * i;
        unsigned value = 0;
        auto result = std::from_chars(begin, begin + 2, value, 16);
        // Both digits must be consumed: "0x" stops after the 0 and is refused. "#1A2b3C" gives 26,
        // 43 and 60.
        if (result.ec != std::errc() || result.ptr != begin + 2) return std::nullopt;
        channels[i] = static_cast<std::uint8_t>(value);
    }
    return platform::Color{channels[0], channels[1], channels[2]};
}

}  // namespace pallad
