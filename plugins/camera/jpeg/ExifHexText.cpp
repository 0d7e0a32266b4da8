/*
 * Turns numbers and bytes into the hexadecimal text of EXIF fields and reads such text back. A
 * real number becomes a RATIONAL in three steps: continuedFraction splits it into integer terms,
 * expandContinuedFraction folds them into the last fraction whose parts fit 32 bits, and
 * formatRationalWithNumerator writes both parts as eight digits each. The functions keep no state
 * between calls, and those that return an optional answer unusable input with nothing.
 */
#include "ExifHexText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace pallad::camera {
namespace {

constexpr std::uint64_t kLargest32 = std::numeric_limits<std::uint32_t>::max();
constexpr double kTwoTo32 = 4294967296.0;
// The depth of the rational approximation: nine terms at most.
constexpr std::size_t kRationalHorizon = 8;

std::optional<std::uint8_t> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

// `places` is a minimum: 65536 at 4 places gives the five digits 10000, which would shift all the
// text after it, so a fixed-width field needs its number bounded beforehand.
std::string formattedHexStringFromDecimalNumber(std::uint64_t number, std::size_t places) {
    return fmt::format("{:0{}x}", number, places);
}

std::string formatNumberWithLeadingZeroes(std::uint64_t number, std::size_t places) {
    return fmt::format("{:0{}d}", number, places);
}

SplitDouble splitDouble(double value) {
    double integer = 0;
    const double remainder = std::modf(value, &integer);
    return {integer, remainder};
}

std::vector<std::uint64_t> continuedFraction(double value, std::size_t horizon) {
    std::vector<std::uint64_t> terms;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(value >= 0 && value < kTwoTo32)) return terms;
    for (double x = value;;) {
        const SplitDouble split = splitDouble(x);
        // Also ends on 1 / (a tiny remainder) = infinity.
        if (!(split.integer <= static_cast<double>(kLargest32))) break;
        terms.push_back(static_cast<std::uint64_t>(split.integer));
        // Tested after the push, which is what allows `horizon` + 1 terms. For 2.5 the terms are 2
        // and, from 1 / 0.5, another 2, where the remainder is 0.
        if (split.remainder == 0 || terms.size() > horizon) break;
        x = 1 / split.remainder;
    }
    return terms;
}

UnsignedRational expandContinuedFraction(std::span<const std::uint64_t> terms) {
    // Convergents h/k by the forward recurrence from h(-1)/k(-1) = 1/0 and
    // h(-2)/k(-2) = 0/1. A term above 32 bits, or a later term of 0, already
    // gives a part that does not fit (or a zero denominator); below that every
    // product stays within 64 bits.
    UnsignedRational best;
    std::uint64_t h = 1, k = 0, hBefore = 0, kBefore = 1;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const std::uint64_t a = terms[i];
        if (a > kLargest32 || (i > 0 && a == 0)) break;
        const std::uint64_t nextH = a * h + hBefore;
        const std::uint64_t nextK = a * k + kBefore;
        if (nextH > kLargest32 || nextK > kLargest32) break;
        // The old pair must be saved before it is overwritten. Terms 2, 2 go from 1/0 to 2/1 and
        // then to (2 * 2 + 1)/(2 * 1 + 0) = 5/2.
        hBefore = h, kBefore = k, h = nextH, k = nextK;
        best = {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(k)};
    }
    return best;
}

std::optional<std::string> decimalToUnsignedRational(double value) {
    if (!(value >= 0 && value < kTwoTo32)) return std::nullopt;
    const std::vector<std::uint64_t> terms = continuedFraction(value, kRationalHorizon);
    const UnsignedRational rational = expandContinuedFraction(terms);
    return formatRationalWithNumerator(rational.numerator, rational.denominator, false);
}

std::optional<std::string> formatRationalWithNumerator(std::int64_t numerator, std::int64_t denominator,
                                                       bool asSigned) {
    const std::int64_t least = asSigned ? std::numeric_limits<std::int32_t>::min() : 0;
    const std::int64_t most = asSigned ? std::numeric_limits<std::int32_t>::max() : std::int64_t{kLargest32};
    for (const std::int64_t part : {numerator, denominator}) {
        if (part < least || part > most) return std::nullopt;
    }
    // The cast wraps a negative part to two's complement: -1 and 2 give ffffffff00000002.
    return fmt::format("{:08x}{:08x}", static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator));
}

std::string hexStringFromData(std::span<const std::uint8_t> bytes) {
    return hexFromBytes(bytes.first(std::min<std::size_t>(bytes.size(), 2)));
}

std::optional<std::uint64_t> numericFromHexString(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // from_chars stops at the first character that is no digit, so 0x1f parses as 0 and is refused
    // because `stop` falls short of the end.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::string hexFromBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

std::string hexFromBytes(std::string_view bytes) {
    // Viewed as unsigned bytes, since a negative char would give a wrong index into the digits.
    return hexFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text) {
    // Empty text passes this test and gives an empty vector, not nothing.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto high = hexDigit(text[i]);
        const auto low = hexDigit(text[i + 1]);
        if (!high || !low) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

}  // namespace pallad::camera
