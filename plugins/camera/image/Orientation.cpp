#include "Orientation.h"

#include <array>
#include <cstring>

namespace pallad::camera {

namespace {

// How a stored pixel (x, y) moves to the upright picture: swapped to (y, x)
// first, then mirrored across the upright picture's width or height. This is
// the tag's definition, which names the sides where the stored row 0 and
// column 0 show: 6 (row 0 right, column 0 top) puts stored (x, y) at
// (height - 1 - y, x), for instance.
struct Transform {
    bool swapSides;
    bool mirrorX;
    bool mirrorY;
};

constexpr std::array<Transform, 8> kTransforms{{
    {false, false, false},  // 1: row 0 top, column 0 left
    {false, true, false},   // 2: row 0 top, column 0 right
    {false, true, true},    // 3: row 0 bottom, column 0 right
    {false, false, true},   // 4: row 0 bottom, column 0 left
    {true, false, false},   // 5: row 0 left, column 0 top
    {true, true, false},    // 6: row 0 right, column 0 top
    {true, true, true},     // 7: row 0 right, column 0 bottom
    {true, false, true},    // 8: row 0 left, column 0 bottom
}};

bool isValid(int exifOrientation) { return exifOrientation >= 1 && exifOrientation <= 8; }

}  // namespace

PixelSize orientedSize(PixelSize stored, int exifOrientation) {
    if (isValid(exifOrientation) && kTransforms[exifOrientation - 1].swapSides) return {stored.height, stored.width};
    return stored;
}

Bitmap orientUpright(const Bitmap& bitmap, int exifOrientation) {
    if (!isValid(exifOrientation) || exifOrientation == 1 || !hasPixels(bitmap)) return bitmap;
    const Transform transform = kTransforms[exifOrientation - 1];
    const PixelSize upright = orientedSize({bitmap.width, bitmap.height}, exifOrientation);

    Bitmap result{upright.width, upright.height, std::vector<std::uint8_t>(bitmap.rgba.size())};
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            int column = transform.swapSides ? y : x;
            int row = transform.swapSides ? x : y;
            if (transform.mirrorX) column = upright.width - 1 - column;
            if (transform.mirrorY) row = upright.height - 1 - row;
            const auto from = (std::size_t(y) * std::size_t(bitmap.width) + std::size_t(x)) * 4;
            const auto to = (std::size_t(row) * std::size_t(upright.width) + std::size_t(column)) * 4;
            std::memcpy(result.rgba.data() + to, bitmap.rgba.data() + from, 4);
        }
    }
    return result;
}

}  // namespace pallad::camera
