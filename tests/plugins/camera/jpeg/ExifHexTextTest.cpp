/*
 * Pins down the conversions that turn numbers, text and raw bytes into the hexadecimal text of an
 * EXIF segment, and back. Expected values are written out literally, so a change in width,
 * rounding or digit case shows up at once. Decimals become rationals in two steps, first a list of
 * continued fraction terms and then the last convergent that fits, and these steps are tested both
 * together and apart. Input with no valid form must give std::nullopt, an empty term list or the
 * fraction 0/1, depending on the function.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ExifHexText.h"

namespace pallad::camera {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The second argument is a minimum width, not a limit: 72 is 0x48 and gets six zeroes in front,
// while 0x12345 keeps its five digits although four were asked for. A caller that needs a
// fixed-size field has to check the range first.
TEST(ExifHexText, NumbersArePaddedToAtLeastTheirPlaces) {
    EXPECT_EQ(formattedHexStringFromDecimalNumber(72, 8), "00000048");
    EXPECT_EQ(formattedHexStringFromDecimalNumber(0xa001, 4), "a001");
    EXPECT_EQ(formattedHexStringFromDecimalNumber(0x12345, 4), "12345");
    EXPECT_EQ(formattedHexStringFromDecimalNumber(std::numeric_limits<std::uint64_t>::max(), 8), "ffffffffffffffff");
    EXPECT_EQ(formatNumberWithLeadingZeroes(5, 4), "0005");
    EXPECT_EQ(formatNumberWithLeadingZeroes(12, 4), "0012");
    EXPECT_EQ(formatNumberWithLeadingZeroes(12345, 4), "12345");
    EXPECT_EQ(formatNumberWithLeadingZeroes(0, 0), "0");
}

TEST(ExifHexText, SplitDoubleTruncatesTowardZero) {
    EXPECT_EQ(splitDouble(3.0), (SplitDouble{3, 0}));
    // Both parts keep the sign, so they add up to the input again. Rounding down would give -3 and
    // 0.5 instead.
    EXPECT_EQ(splitDouble(-2.5), (SplitDouble{-2, -0.5}));
    EXPECT_EQ(splitDouble(0.25), (SplitDouble{0, 0.25}));
}

// The text is the numerator and then the denominator, eight digits each: 72.1 becomes 721/10, or
// 0x2d1 and 0x0a. When the next convergent does not fit, the one before it stands, so 3e9 + 1/2
// gives 3000000000/1 because 6000000001/2 is too large. Negative numbers and whole parts above 32
// bits have no text, but -0.0 counts as zero.
TEST(ExifHexText, RationalsAreTheClosestConvergentWithin32Bits) {
    const struct {
        double value;
        std::optional<std::string> text;
    } cases[] = {
        {72, "0000004800000001"},
        {0.5, "0000000100000002"},
        {0, "0000000000000001"},
        // Noise in the last bits of 0.3 and 2.8 makes a huge next term; it
        // ends the expansion instead of overflowing it.
        {0.3, "000000030000000a"},
        {2.8, "0000000e00000005"},
        {72.1, "000002d10000000a"},
        {29.97, "00000bb500000064"},
        // Nine terms at most: pi stops at 833719/265381, root 2 at 1393/985.
        {M_PI, "000cb8b700040ca5"},
        {std::sqrt(2.0), "00000571000003d9"},
        // The second convergent fits for 1e9 + 1/2 but not for 3e9 + 1/2.
        {1e9 + 0.5, "7735940100000002"},
        {3e9 + 0.5, "b2d05e0000000001"},
        {4294967295.5, "ffffffff00000001"},
        {1e-12, "0000000000000001"},
        {-0.0, "0000000000000001"},
        {-0.5, std::nullopt},
        {-1, std::nullopt},
        {4294967296.0, std::nullopt},
        {kNaN, std::nullopt},
        {kInfinity, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalToUnsignedRational(c.value), c.text) << c.value;
}

TEST(ExifHexText, ContinuedFractionStopsAtHorizonZeroRemainderOrA32BitTerm) {
    using Terms = std::vector<std::uint64_t>;
    // These terms rebuild the value from the end: 3 + 1/1 = 4, 1 + 1/4 = 5/4, 2 + 4/5 = 14/5. The
    // horizon counts the terms after the whole part, so 2 yields three terms for pi and 0 yields
    // one.
    EXPECT_EQ(continuedFraction(2.8, 8), (Terms{2, 1, 3, 1}));
    EXPECT_EQ(continuedFraction(0.5, 8), (Terms{0, 2}));
    EXPECT_EQ(continuedFraction(M_PI, 2), (Terms{3, 7, 15}));
    EXPECT_EQ(continuedFraction(M_PI, 0), (Terms{3}));
    EXPECT_EQ(continuedFraction(1e-12, 8), (Terms{0}));
    // No terms at all marks a refused value. Expanding an empty list gives 0/1, so a caller must
    // tell a refusal from a true zero before it expands.
    EXPECT_EQ(continuedFraction(-1, 8), Terms{});
    EXPECT_EQ(continuedFraction(kNaN, 8), Terms{});

    // Any terms at all stay within 32 bits and never divide by zero.
    const struct {
        // By the usual recurrence the zero in {1, 0, 5} would lead to the convergent 1/0, so the
        // result stays at 1/1. Two terms of 4294967295 would need a numerator near 2^64, so the
        // first convergent is kept.
        Terms terms;
        UnsignedRational expected;
    } expansions[] = {
        {{}, {0, 1}},
        {{7}, {7, 1}},
        {{0, 2}, {1, 2}},
        {{1, 0, 5}, {1, 1}},
        {{0, 5'000'000'000}, {0, 1}},
        {{5'000'000'000}, {0, 1}},
        {{4294967295, 4294967295}, {4294967295, 1}},
        {{0, 4294967295, 4294967295}, {1, 4294967295}},
    };
    for (const auto& e : expansions) {
        EXPECT_EQ(expandContinuedFraction(e.terms), e.expected) << testing::PrintToString(e.terms);
    }
}

// The flag picks the range, not the digits: -1 signed and 4294967295 unsigned both read ffffffff.
// 2147483648 is one more than a signed part can hold.
TEST(ExifHexText, RationalPartsMustFitTheirSignedness) {
    EXPECT_EQ(formatRationalWithNumerator(1, 2, false), "0000000100000002");
    EXPECT_EQ(formatRationalWithNumerator(4294967295, 1, false), "ffffffff00000001");
    EXPECT_EQ(formatRationalWithNumerator(-1, 1, true), "ffffffff00000001");
    EXPECT_EQ(formatRationalWithNumerator(std::numeric_limits<std::int32_t>::min(), 1, true), "8000000000000001");
    EXPECT_EQ(formatRationalWithNumerator(-1, 1, false), std::nullopt);
    EXPECT_EQ(formatRationalWithNumerator(1, 4294967296, false), std::nullopt);
    EXPECT_EQ(formatRationalWithNumerator(2147483648, 1, true), std::nullopt);
}

TEST(ExifHexText, HexTextAndBytesRoundTripAndRefuseAnythingElse) {
    const std::uint8_t app1[] = {0xff, 0xe1, 0x00, 0x10};
    // Four bytes go in and two come out: at most the first two bytes are converted, enough for a
    // marker.
    EXPECT_EQ(hexStringFromData(app1), "ffe1");
    EXPECT_EQ(hexStringFromData(std::span(app1, 1)), "ff");
    EXPECT_EQ(hexStringFromData({}), "");
    // The length is given because the text starts with a NUL, and bytes from 0x80 up must still
    // give two digits each where char is signed.
    EXPECT_EQ(hexFromBytes(std::string_view("\x00\x7f\x80\xff", 4)), "007f80ff");
    EXPECT_EQ(hexFromBytes("é"), "c3a9");

    EXPECT_EQ(numericFromHexString("8769"), 0x8769u);
    EXPECT_EQ(numericFromHexString("00FF"), 255u);
    EXPECT_EQ(numericFromHexString("ffffffffffffffff"), std::numeric_limits<std::uint64_t>::max());
    // The last one is 2^64, one more than fits. Signs, blanks and a 0x prefix, which the standard
    // library's strtoull would accept, are refused.
    for (const char* refused : {"", "12g", "-1", "+1", "0x10", " 1", "10000000000000000"}) {
        EXPECT_EQ(numericFromHexString(refused), std::nullopt) << refused;
    }

    EXPECT_EQ(bytesFromHex("FfE1007f"), (std::vector<std::uint8_t>{0xff, 0xe1, 0x00, 0x7f}));
    EXPECT_EQ(bytesFromHex(""), std::vector<std::uint8_t>{});
    // "abc" has half a byte left over, while " 0" has an even length and fails on the blank alone.
    for (const char* refused : {"abc", "zz", "0g", " 0"}) EXPECT_EQ(bytesFromHex(refused), std::nullopt) << refused;
}

}  // namespace
}  // namespace pallad::camera
