/*
 * Converts between bytes and Base64 text with look-up tables built at compile time. Encoding takes
 * three bytes at a time as two 12-bit halves, each of which gives two characters. Decoding ORs
 * four table entries into one word that holds the three output bytes and an error bit, so a group
 * is checked and converted together. Both directions treat the last, incomplete group apart; the
 * decoder takes it with or without padding.
 */
#include "base/Base64.h"

#include <array>
#include <bit>
#include <cstring>

namespace pallad {
namespace {

static_assert(std::endian::native == std::endian::little, "the decoder tables assume a little-endian machine");

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value: three input bytes need two
// look-ups.
constexpr auto kPairs = [] {
    std::array<char, 4096 * 2> pairs{};
    for (int v = 0; v < 4096; ++v) {
        pairs[2 * v] = kAlphabet[v >> 6];
        pairs[2 * v + 1] = kAlphabet[v & 63];
    }
    return pairs;
}();

// For each of the four positions in a group, the character's six bits already
// placed in the three output bytes (little-endian word). Bit 24 marks a
// character outside the alphabet, so one OR of four look-ups checks a group.
constexpr std::uint32_t kBad = 0x01000000;

// A linear search is enough, since it runs only while the compiler builds the tables.
constexpr int sextet(unsigned char c) {
    for (int i = 0; i < 64; ++i)
        if (static_cast<unsigned char>(kAlphabet[i]) == c) return i;
    return -1;
}

constexpr std::array<std::uint32_t, 256> positionTable(int position) {
    std::array<std::uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const int s = sextet(static_cast<unsigned char>(c));
        if (s < 0) {
            table[c] = kBad;
            continue;
        }
        const auto v = static_cast<std::uint32_t>(s);
        // Six-bit values straddle bytes: the second character gives its top two bits to the first
        // byte and its low four to the upper half of the second. Since the word is little-endian,
        // bits 0 to 7 are the first output byte.
        switch (position) {
            case 0: table[c] = v << 2; break;
            case 1: table[c] = (v >> 4) | ((v & 0xF) << 12); break;
            case 2: table[c] = ((v >> 2) << 8) | ((v & 0x3) << 22); break;
            default: table[c] = v << 16; break;
        }
    }
    return table;
}

constexpr auto kD0 = positionTable(0);
constexpr auto kD1 = positionTable(1);
constexpr auto kD2 = positionTable(2);
constexpr auto kD3 = positionTable(3);

inline std::uint32_t group(const unsigned char* in) {
    // "TWFu" has the values 19, 22, 5 and 46, which combine to the bytes 0x4D, 0x61 and 0x6E,
    // "Man".
    return kD0[in[0]] | kD1[in[1]] | kD2[in[2]] | kD3[in[3]];
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    appendBase64(bytes, out);
    return out;
}

void appendBase64(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8. The
    // '=' fill is the padding that the tail code leaves standing. The resize may move the storage,
    // so `bytes` must not point into `out`.
    out.resize(start + (n + 2) / 3 * 4, '=');
    const std::uint8_t* in = bytes.data();
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        // For "Man" the word is 0x4D616E: the upper half 0x4D6 gives "TW" and the lower half 0x16E
        // gives "Fu".
        std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
        std::memcpy(o + 2, &kPairs[2 * (v & 0xFFF)], 2);
    }
    if (const std::size_t rest = n - i; rest > 0) {
        // Missing bytes count as zero bits: the single byte 0x4D gives "TQ", followed by two '='.
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (rest == 2) o[2] = kAlphabet[(v >> 6) & 63];
    }
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    // Padding is removed only from a text of full groups, and at most two signs: "TQ==" becomes
    // "TQ". In "TQ=" the sign stays and fails the look-up below.
    if (text.size() % 4 == 0 && !text.empty()) {
        if (text.back() == '=') text.remove_suffix(1);
        if (text.back() == '=') text.remove_suffix(1);
    }
    const std::size_t tail = text.size() % 4;
    // One character left over carries six bits, too few for a byte.
    if (tail == 1) return std::nullopt;
    const std::size_t groups = text.size() / 4;
    // A tail of two characters gives one byte and a tail of three gives two. Empty text gives an
    // empty result.
    std::vector<std::uint8_t> out(groups * 3 + (tail ? tail - 1 : 0));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* o = out.data();

    // Full groups write four bytes (one spare); the last one is copied exactly.
    std::size_t g = 0;
    // Each spare fourth byte is overwritten by the next group. Written as g + 1 because groups - 1
    // would wrap around when there are no groups.
    for (; g + 1 < groups; ++g, in += 4, o += 3) {
        const std::uint32_t x = group(in);
        if (x & kBad) return std::nullopt;
        std::memcpy(o, &x, 4);
    }
    if (g < groups) {
        const std::uint32_t x = group(in);
        if (x & kBad) return std::nullopt;
        std::memcpy(o, &x, 3);
        in += 4;
        o += 3;
    }
    if (tail) {
        // 'A' stands for six zero bits, so the filling neither changes the result nor sets the
        // error bit.
        unsigned char last[4] = {in[0], in[1], tail == 3 ? in[2] : static_cast<unsigned char>('A'),
                                 static_cast<unsigned char>('A')};
        const std::uint32_t x = group(last);
        if (x & kBad) return std::nullopt;
        // Copies only the bytes the tail really holds; a fixed three would run past the end of
        // `out`.
        std::memcpy(o, &x, tail - 1);
    }
    return out;
}

}  // namespace pallad
