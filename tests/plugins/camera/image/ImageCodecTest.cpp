/*
 * Checks the JPEG and PNG codec: recognising a format by its first bytes, encoding, decoding with
 * optional downscaling, reading the size alone, and refusing damaged or oversized input. Pictures
 * are made in memory by gradient and encoded, and some are then cut or patched to claim things
 * that are not true. decodeImage returns either a picture or an error text; decoded opens the
 * first and fails the test otherwise, while errorOf opens the second. No files are read or
 * written.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageCodec.h"
#include "support/BareJpeg.h"

namespace pallad::camera::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture with a different colour in every pixel, so that a wrong row or a
// swapped channel shows.
Bitmap gradient(int width, int height, bool withAlpha = false) {
    Bitmap bitmap{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red grows with x and green with y. The max(1, ...) avoids a division by zero for a
            // picture one pixel wide or high. With alpha the value stays below 255, since x + y
            // never reaches width + height, so no pixel of such a picture is fully opaque.
            bitmap.rgba.insert(bitmap.rgba.end(),
                               {std::uint8_t(x * 255 / std::max(1, width - 1)),
                                std::uint8_t(y * 255 / std::max(1, height - 1)), std::uint8_t(128),
                                std::uint8_t(withAlpha ? (x + y) * 255 / (width + height) : 255)});
        }
    }
    return bitmap;
}

// By value: callers pass the temporary result of decodeImage.
Decoded decoded(std::variant<Decoded, std::string> result) {
    if (auto* error = std::get_if<std::string>(&result)) {
        // Records the failure but does not stop the test. The caller gets an empty bitmap, which
        // is why tests assert the size before they index pixels.
        ADD_FAILURE() << "decoding failed: " << *error;
        return {};
    }
    return std::move(std::get<Decoded>(result));
}

std::string errorOf(const std::variant<Decoded, std::string>& result) {
    const auto* error = std::get_if<std::string>(&result);
    // The text in brackets stands for success, so a test that expects an error fails with a
    // message that says what happened.
    return error ? *error : "(decoded)";
}

// The largest difference of a colour channel between two bitmaps of one size.
int largestColourDifference(const Bitmap& a, const Bitmap& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        // Every fourth byte is alpha and is skipped. The loop runs over the bytes of a, so b has
        // to be at least as large; callers assert that first.
        if (i % 4 != 3) largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    }
    return largest;
}

// A JPEG in a colour space our encoder never writes, by libjpeg directly.
Bytes libjpegEncoded(int width, int height, J_COLOR_SPACE space, int components, const Bytes& samples) {
    pallad::test::BareJpegOptions options;
    options.space = space;
    options.components = components;
    // Full quality keeps the loss small, so that the tests can expect samples such as a grey of 90
    // to come back unchanged.
    options.quality = 100;
    return pallad::test::bareJpeg(width, height, samples, options);
}

// The CRC-32 that PNG puts at the end of each chunk, computed bit by bit without a table.
std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only in the first case.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Overwrites bytes that are already there, highest first. With width 2, 60000 is 0xEA60 and is
// written as EA, then 60.
void putBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = std::uint8_t(value >> (8 * (width - 1 - i)));
}

// A real JPEG whose frame header claims another size; no pixel data to match.
Bytes jpegClaiming(int width, int height) {
    Bytes jpeg = encodeJpeg(gradient(16, 16), 80);
    // Starts behind the two-byte start marker. The bound i + 8 is the last byte patched below, so
    // the writes stay inside the file.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // The marker takes two bytes, the segment length two and the sample precision one, so
            // the height is at i + 5 and the width follows at i + 7.
            putBigEndian(jpeg, i + 5, std::uint32_t(height), 2);
            putBigEndian(jpeg, i + 7, std::uint32_t(width), 2);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A real PNG whose header claims another size, with the header's checksum redone.
Bytes pngClaiming(int width, int height) {
    Bytes png = encodePng(gradient(16, 16));
    // Signature (8), chunk length (4), "IHDR" (4), width, height, 5 more bytes, checksum.
    putBigEndian(png, 16, std::uint32_t(width), 4);
    putBigEndian(png, 20, std::uint32_t(height), 4);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29. Without the new value a decoder could refuse the file as
    // damaged before it looks at the size.
    putBigEndian(png, 29, pngCrc(png.data() + 12, 17), 4);
    return png;
}

TEST(SniffImageType, BySignature) {
    // Three bytes are enough for a JPEG, but a PNG needs all eight of its signature. Shorter
    // input, down to none, must give no type.
    const struct {
        Bytes bytes;
        std::optional<ImageType> type;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, ImageType::Jpeg},
        {{0xFF, 0xD8, 0xFF}, ImageType::Jpeg},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, ImageType::Png},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, std::nullopt},  // cut short
        {{0xFF, 0xD8}, std::nullopt},
        {{'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sniffImageType(c.bytes), c.type) << c.bytes.size() << " bytes";
}

TEST(ImageCodec, JpegRoundTrip) {
    const Bitmap original = gradient(64, 48);
    const Bytes jpeg = encodeJpeg(original, 95);
    ASSERT_EQ(sniffImageType(jpeg), ImageType::Jpeg);
    // decoded returns by value, and binding the result to a const reference keeps it alive to the
    // end of the scope.
    const Decoded& result = decoded(decodeImage(jpeg));
    EXPECT_EQ(result.fullSize, (PixelSize{64, 48}));
    ASSERT_EQ(result.bitmap.width, 64);
    ASSERT_EQ(result.bitmap.height, 48);
    ASSERT_EQ(result.bitmap.rgba.size(), original.rgba.size());
    // JPEG is lossy, so the colours may differ a little. A swapped channel or row would exceed 12
    // by far in a gradient that runs from 0 to 255.
    EXPECT_LE(largestColourDifference(result.bitmap, original), 12);
    for (std::size_t alpha = 3; alpha < result.bitmap.rgba.size(); alpha += 4) {
        // JPEG has no alpha, so the decoder has to fill in full opacity itself.
        ASSERT_EQ(result.bitmap.rgba[alpha], 255) << "pixel " << alpha / 4;
    }
}

TEST(ImageCodec, JpegQualityIsClamped) {
    const Bitmap picture = gradient(32, 32);
    // Equal bytes show that 250 was treated exactly as 100, and -3 as 0.
    EXPECT_EQ(encodeJpeg(picture, 250), encodeJpeg(picture, 100));
    EXPECT_EQ(encodeJpeg(picture, -3), encodeJpeg(picture, 0));
    EXPECT_LT(encodeJpeg(picture, 10).size(), encodeJpeg(picture, 100).size());
    EXPECT_TRUE(std::holds_alternative<Decoded>(decodeImage(encodeJpeg(picture, 0))));
}

TEST(ImageCodec, PngRoundTripIsExact) {
    for (const bool withAlpha : {true, false}) {
        const Bitmap original = gradient(37, 21, withAlpha);
        const Bytes png = encodePng(original);
        ASSERT_EQ(sniffImageType(png), ImageType::Png);
        const Decoded& result = decoded(decodeImage(png, {.atLeast = PixelSize{1, 1}}));  // no scaling for PNG
        EXPECT_EQ(result.fullSize, (PixelSize{37, 21}));
        EXPECT_EQ(result.bitmap.width, 37);
        EXPECT_EQ(result.bitmap.height, 21);
        // PNG loses nothing, so every byte must match, including the colours under partly
        // transparent pixels.
        EXPECT_EQ(result.bitmap.rgba, original.rgba) << (withAlpha ? "with alpha" : "opaque");
    }
    // An opaque picture leaves its alpha channel out of the file.
    EXPECT_LT(encodePng(gradient(64, 64)).size(), encodePng(gradient(64, 64, true)).size());
}

TEST(ImageCodec, EncodersRefuseBitmapsWithoutPixels) {
    // An empty bitmap, a zero width, one byte fewer than the 16 that 2 by 2 needs, and two
    // negative sides. In the last case -1 times -1 times 4 gives 4, which matches the buffer, so
    // comparing the size alone would let it through.
    const Bitmap cases[] = {{}, {0, 5, {}}, {2, 2, Bytes(15)}, {-1, -1, Bytes(4)}};
    for (const auto& bitmap : cases) {
        EXPECT_TRUE(encodeJpeg(bitmap, 80).empty()) << bitmap.width << "x" << bitmap.height;
        EXPECT_TRUE(encodePng(bitmap).empty()) << bitmap.width << "x" << bitmap.height;
    }
}

TEST(ImageCodec, DecodesGreyAndInvertedCmykJpegs) {
    const Bytes grey = libjpegEncoded(8, 8, JCS_GRAYSCALE, 1, Bytes(64, 90));
    const Decoded& fromGrey = decoded(decodeImage(grey));
    ASSERT_EQ(fromGrey.bitmap.rgba.size(), 8u * 8 * 4);
    // A single grey sample has to be spread over red, green and blue.
    EXPECT_EQ(fromGrey.bitmap.rgba[0], 90);
    EXPECT_EQ(fromGrey.bitmap.rgba[1], 90);
    EXPECT_EQ(fromGrey.bitmap.rgba[2], 90);
    EXPECT_EQ(fromGrey.bitmap.rgba[3], 255);

    // Red in the inverted inks of CMYK files with an Adobe marker, which libjpeg writes for CMYK.
    Bytes inks;
    // Inverted means that 255 is no ink and 0 is full ink. So there is no cyan or black but full
    // magenta and yellow, and these two give red.
    for (int pixel = 0; pixel < 64; ++pixel) inks.insert(inks.end(), {255, 0, 0, 255});
    const Decoded& fromCmyk = decoded(decodeImage(libjpegEncoded(8, 8, JCS_CMYK, 4, inks)));
    ASSERT_EQ(fromCmyk.bitmap.rgba.size(), 8u * 8 * 4);
    EXPECT_GE(fromCmyk.bitmap.rgba[0], 250);
    EXPECT_LE(fromCmyk.bitmap.rgba[1], 5);
    EXPECT_LE(fromCmyk.bitmap.rgba[2], 5);
    EXPECT_EQ(fromCmyk.bitmap.rgba[3], 255);
}

// libjpeg's scales are M/8; the smallest whose sides (rounded up) are both at
// least the asked size wins, and no scale ever enlarges.
TEST(ImageCodec, JpegDecodesAtTheSmallestScaleThatIsLargeEnough) {
    // Every sample is 200, because this picture is compared only by its size. At 48 million bytes
    // it is encoded once and shared by the cases.
    const Bytes large = encodeJpeg(Bitmap{4000, 3000, Bytes(std::size_t(4000) * 3000 * 4, 200)}, 50);
    const Bytes odd = encodeJpeg(gradient(17, 9), 90);
    const struct {
        const Bytes* jpeg;
        std::optional<PixelSize> atLeast;
        PixelSize expected;
    } cases[] = {
        {&large, PixelSize{1024, 768}, {1500, 1125}},  // 3/8: 2/8 gives only 1000x750
        {&large, PixelSize{500, 375}, {500, 375}},     // 1/8 exactly
        {&large, PixelSize{501, 375}, {1000, 750}},    // one pixel more needs 2/8
        {&large, PixelSize{3000, 2250}, {3000, 2250}}, // 6/8
        {&large, PixelSize{3001, 2250}, {3500, 2625}}, // 7/8
        {&large, PixelSize{3501, 10}, {4000, 3000}},   // full size
        {&large, PixelSize{3000, 4000}, {4000, 3000}}, // taller than stored: no enlarging
        {&large, PixelSize{0, 0}, {500, 375}},
        {&large, std::nullopt, {4000, 3000}},
        {&odd, PixelSize{3, 2}, {3, 2}},               // 17/8 and 9/8 rounded up
        {&odd, PixelSize{4, 2}, {5, 3}},               // 2/8: 34/8 and 18/8 rounded up
    };
    for (const auto& c : cases) {
        const Decoded& result = decoded(decodeImage(*c.jpeg, {.atLeast = c.atLeast}));
        // The -1 by -1 only marks a case without a bound in the failure message.
        const auto asked = c.atLeast.value_or(PixelSize{-1, -1});
        EXPECT_EQ((PixelSize{result.bitmap.width, result.bitmap.height}), c.expected)
            << "at least " << asked.width << "x" << asked.height;
        EXPECT_EQ(result.bitmap.rgba.size(), std::size_t(c.expected.width) * c.expected.height * 4);
        // The stored size has to be reported whatever scale was used, so that callers can still
        // learn the original dimensions.
        EXPECT_EQ(result.fullSize, (c.jpeg == &large ? PixelSize{4000, 3000} : PixelSize{17, 9}));
    }
}

TEST(ImageCodec, PixelCapRefusesBeforeDecoding) {
    // 3.6 and 2.5 billion pixels: were they allocated, the test would run out of memory.
    for (const Bytes& huge : {jpegClaiming(60000, 60000), pngClaiming(50000, 50000)}) {
        const auto error = errorOf(decodeImage(huge));
        EXPECT_NE(error.find("exceeds the limit of 100000000 pixels"), std::string::npos) << error;
    }
    // The cap is on the full size, whatever the scale the JPEG decodes at.
    const Bytes jpeg = encodeJpeg(gradient(16, 16), 80);
    const Bytes png = encodePng(gradient(16, 16));
    for (const Bytes* picture : {&jpeg, &png}) {
        // 16 by 16 is 256 pixels, one more than 255. Decoded for 1 by 1 the JPEG would need only a
        // few pixels, but the full size counts.
        EXPECT_NE(errorOf(decodeImage(*picture, {.atLeast = PixelSize{1, 1}, .maxPixels = 255})).find("16x16"),
                  std::string::npos);
        // The limit itself is allowed: exactly 256 pixels pass with a limit of 256.
        EXPECT_TRUE(std::holds_alternative<Decoded>(decodeImage(*picture, {.atLeast = std::nullopt, .maxPixels = 256})));
    }
}

TEST(ImageCodec, SizeIsReadFromTheHeaderAlone) {
    // A JPEG cut right after its header: no pixel is there to decode.
    const Bytes jpeg = encodeJpeg(gradient(40, 30), 90);
    constexpr std::array<std::uint8_t, 2> kStartOfScan{0xFF, 0xDA};
    // Scan data follows this marker, so everything up to the end of its segment is the header.
    const auto scan = std::search(jpeg.begin(), jpeg.end(), kStartOfScan.begin(), kStartOfScan.end());
    ASSERT_NE(scan, jpeg.end());
    // The two bytes after the marker hold the segment length, high byte first, and that length
    // counts these two bytes themselves. Adding it to scan + 2 therefore lands on the first byte
    // of pixel data.
    const Bytes jpegHead(jpeg.begin(), scan + 2 + (scan[2] << 8 | scan[3]));
    // The sides differ and are swapped between the two pictures, so a reader that mixes up width
    // and height fails on both.
    for (const auto& [bytes, size] :
         {std::pair{jpegHead, PixelSize{40, 30}}, std::pair{encodePng(gradient(30, 40)), PixelSize{30, 40}}}) {
        const auto read = readImageSize(bytes);
        // The streamed text is evaluated only when the assertion fails, and then read does hold
        // the string.
        ASSERT_TRUE(std::holds_alternative<PixelSize>(read)) << std::get<std::string>(read);
        EXPECT_EQ(std::get<PixelSize>(read), size);
    }
    // 40 by 30 is 1200 pixels, over the limit of 100. The error must name the size, so it was read
    // before the refusal.
    const auto overCap = readImageSize(jpeg, 100);
    ASSERT_TRUE(std::holds_alternative<std::string>(overCap));
    EXPECT_NE(std::get<std::string>(overCap).find("40x30"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<std::string>(readImageSize(Bytes{'G', 'I', 'F'})));
}

TEST(ImageCodec, DamagedPicturesGiveErrors) {
    const Bytes jpeg = encodeJpeg(gradient(64, 64), 90);
    const Bytes png = encodePng(gradient(64, 64, true));
    Bytes flippedPng = png;
    flippedPng[flippedPng.size() / 2] ^= 0xFF;  // inside the compressed data: its checksum fails
    // Broken input that still has its signature must be named by its format, while input without
    // one is called no picture at all. The JPEG without its last two bytes lacks just the end
    // marker and must be refused even so, not returned as a picture.
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"nothing", {}, "not a JPEG or PNG picture"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a JPEG or PNG picture"},
        {"a JPEG signature only", {0xFF, 0xD8, 0xFF}, "damaged JPEG"},
        {"half a JPEG", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)), "damaged JPEG"},
        {"a JPEG without its end", Bytes(jpeg.begin(), jpeg.end() - 2), "damaged JPEG"},
        {"half a PNG", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)), "damaged PNG"},
        {"a PNG with a flipped byte", flippedPng, "damaged PNG"},
        {"a PNG signature only", Bytes(png.begin(), png.begin() + 8), "damaged PNG"},
    };
    for (const auto& c : cases) {
        const auto error = errorOf(decodeImage(c.bytes));
        // rfind with position 0 matches only at the start, so the error must begin with the
        // expected words and may go on with details.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
}

}  // namespace
}  // namespace pallad::camera::test
