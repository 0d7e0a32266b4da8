/*
 * Picks a decoder from a picture's leading bytes, so file names and MIME types play no part. The
 * size query takes the same path as a full decode with sizeOnly set, and so shares its error
 * texts. The pixel cap is worded here too; the JPEG decoder applies it once the header gives the
 * full size.
 */
#include "ImageCodec.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "Decoders.h"

namespace pallad::camera {

namespace {

constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
    // The length test must come first: std::equal reads as many bytes as the signature has, past
    // the end of shorter input.
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::optional<ImageType> sniffImageType(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, kJpegSignature)) return ImageType::Jpeg;
    if (startsWith(bytes, kPngSignature)) return ImageType::Png;
    return std::nullopt;
}

std::variant<Decoded, std::string> decodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    const auto type = sniffImageType(bytes);
    // An empty type equals neither value, so unrecognised or empty input falls through to the
    // error text.
    if (type == ImageType::Jpeg) return detail::decodeJpeg(bytes, options);
    if (type == ImageType::Png) return detail::decodePng(bytes, options);
    return std::string("not a JPEG or PNG picture");
}

std::variant<PixelSize, std::string> readImageSize(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
    DecodeOptions options;
    options.maxPixels = maxPixels;
    options.sizeOnly = true;
    auto decoded = decodeImage(bytes, options);
    if (auto* error = std::get_if<std::string>(&decoded)) return std::move(*error);
    return std::get<Decoded>(decoded).fullSize;
}

namespace detail {

std::optional<std::string> pixelCapRefusal(PixelSize fullSize, std::uint64_t maxPixels) {
    // Widened before multiplying, since 65500 x 65500 overflows a 32-bit int. The cap is
    // inclusive: at 100,000,000, 10000 x 10000 passes and 10001 x 10000 is refused.
    const auto pixels = std::uint64_t(fullSize.width) * std::uint64_t(fullSize.height);
    if (pixels <= maxPixels) return std::nullopt;
    return fmt::format("picture of {}x{} pixels exceeds the limit of {} pixels", fullSize.width,
                       fullSize.height, maxPixels);
}

}  // namespace detail

}  // namespace pallad::camera
