#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Bitmap.h"

namespace pallad::camera {

enum class ImageType { Jpeg, Png };

// The type by the file signature, without decoding anything.
std::optional<ImageType> sniffImageType(std::span<const std::uint8_t> bytes);

struct DecodeOptions {
    // Decode JPEGs at the smallest of libjpeg's M/8 scales whose result is still at least this
    // large in both sides (stored, unrotated pixels); nothing: full size.
    std::optional<PixelSize> atLeast;
    // Refused before any pixel buffer is allocated when width × height of the full image exceeds it.
    std::uint64_t maxPixels = 100'000'000;
    // Stop after the header: the full size only, no pixels.
    bool sizeOnly = false;
};

struct Decoded {
    Bitmap bitmap;       // possibly downscaled at decode time
    PixelSize fullSize;  // the stored image's own size
};

// An error text for bytes that are no JPEG/PNG, are damaged, or exceed the cap.
std::variant<Decoded, std::string> decodeImage(std::span<const std::uint8_t> bytes,
                                               const DecodeOptions& options = {});

// The stored size from the header alone, without decoding any pixel; the
// errors of decodeImage, the cap included.
std::variant<PixelSize, std::string> readImageSize(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t maxPixels = DecodeOptions{}.maxPixels);

// Empty when the bitmap has no pixels (see hasPixels) or is larger than JPEG
// allows (65500 pixels a side). Alpha is dropped. `quality` is clamped to 0..100.
std::vector<std::uint8_t> encodeJpeg(const Bitmap& bitmap, int quality);
// Empty when the bitmap has no pixels. A fully opaque bitmap is written
// without its alpha channel.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);

}  // namespace pallad::camera
