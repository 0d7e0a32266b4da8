#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Numbers and bytes as the lower-case hexadecimal text (two digits a byte,
// most significant first) from which the EXIF segment is assembled.
namespace pallad::camera {

// The hexadecimal digits of `number`, zero-padded to at least `places`.
std::string formattedHexStringFromDecimalNumber(std::uint64_t number, std::size_t places);

// The decimal digits of `number`, zero-padded to at least `places`.
std::string formatNumberWithLeadingZeroes(std::uint64_t number, std::size_t places);

struct SplitDouble {
    double integer = 0;    // truncated toward zero
    double remainder = 0;  // same sign as the value
    bool operator==(const SplitDouble&) const = default;
};
SplitDouble splitDouble(double value);

// The continued-fraction terms a0; a1, a2... of a finite value in [0, 2^32),
// at most `horizon` + 1 of them. Ends early when the remainder is 0 or the next
// term exceeds 32 bits: no fraction that fits 32 bits could use it.
std::vector<std::uint64_t> continuedFraction(double value, std::size_t horizon);

struct UnsignedRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;
    bool operator==(const UnsignedRational&) const = default;
};
// The last convergent of `terms` whose numerator and denominator both fit 32
// bits (0/1 for no terms). Convergents grow monotonically, so stopping at the
// first that overflows keeps the closest one that fits.
UnsignedRational expandContinuedFraction(std::span<const std::uint64_t> terms);

// The RATIONAL value text ("%08x%08x") of the closest fraction of 32-bit parts
// found within a horizon of 8 terms; nothing for a value no unsigned 32-bit
// rational holds (negative, NaN, infinite, 2^32 or more).
std::optional<std::string> decimalToUnsignedRational(double value);

// Numerator and denominator as 8 hexadecimal digits each, as 32-bit two's
// complement when `asSigned`; nothing when either does not fit that range.
std::optional<std::string> formatRationalWithNumerator(std::int64_t numerator, std::int64_t denominator,
                                                       bool asSigned);

// "%02x%02x" of the first two bytes (fewer when there are fewer).
std::string hexStringFromData(std::span<const std::uint8_t> bytes);

// The number `text` spells in hexadecimal digits (either case); nothing for
// empty text, any other character, or a value beyond 64 bits.
std::optional<std::uint64_t> numericFromHexString(std::string_view text);

// Every byte of `bytes` as two digits.
std::string hexFromBytes(std::span<const std::uint8_t> bytes);
std::string hexFromBytes(std::string_view bytes);

// The bytes of an even-length run of hexadecimal digits; nothing otherwise.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text);

}  // namespace pallad::camera
