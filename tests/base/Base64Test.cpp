/*
 * Checks Base64 encoding and decoding against fixed pairs and against each other. Decoding is
 * lenient about missing padding only; wrong characters, misplaced padding and impossible lengths
 * are refused.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace pallad {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
    }
    // These bytes split into the six-bit values 62, 63, 62, 63, which are the alphabet's last two
    // characters, '+' and '/'.
    const std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(base64Encode(high), "+/+/");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 300; ++length) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string text = base64Encode(bytes);
        // Each group of three bytes, even an incomplete one, takes four characters: length 4 gives
        // (4 + 2) / 3 * 4 = 8.
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(base64Decode(text), bytes);
    }
}

TEST(Base64, AcceptsMissingPadding) {
    EXPECT_EQ(base64Decode("Zg"), bytesOf("f"));
    EXPECT_EQ(base64Decode("Zm8"), bytesOf("fo"));
}

TEST(Base64, RefusesTextOutsideTheAlphabet) {
    // "Z" and "Zm9vY" leave a lone character, whose six bits cannot fill a byte. "-_-_" belongs to
    // the URL variant of the alphabet.
    for (const char* bad : {"Zm9v YmFy", "Zm9v\nYmFy", "Zm9v*mFy", "Z", "Zm9vY", "====", "Zg===", "Zm=v", "-_-_"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

}  // namespace
}  // namespace pallad
