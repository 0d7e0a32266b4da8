#pragma once

#include <cstdint>
#include <vector>

namespace pallad::camera {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// 8-bit RGBA, rows top to bottom without padding; alpha 255 for JPEG.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Whether the bitmap has pixels and exactly the bytes its sides promise; the
// drawing and encoding functions leave any other bitmap alone.
inline bool hasPixels(const Bitmap& bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.rgba.size() == std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height) * 4;
}

}  // namespace pallad::camera
