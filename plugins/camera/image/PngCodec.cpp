// PNG through libpng's simplified API, which keeps libpng's own longjmp
// error handling inside libpng and answers failures with a message.
#include <algorithm>

#include <png.h>

#include "Decoders.h"
#include "base/ScopeExit.h"

namespace pallad::camera {

namespace {

// libpng refuses a png_image whose version field does not match its own, and a read also needs the
// other fields zeroed, so both directions start from this.
png_image blankImage() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    return image;
}

bool isOpaque(const Bitmap& bitmap) {
    // Alpha is the fourth byte of each pixel. One value below 255 settles the answer, and an empty
    // buffer counts as opaque.
    for (std::size_t alpha = 3; alpha < bitmap.rgba.size(); alpha += 4) {
        if (bitmap.rgba[alpha] != 255) return false;
    }
    return true;
}

std::vector<std::uint8_t> withoutAlpha(const Bitmap& bitmap) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(bitmap.rgba.size() / 4 * 3);
    for (std::size_t pixel = 0; pixel < bitmap.rgba.size(); pixel += 4) {
        rgb.insert(rgb.end(), bitmap.rgba.begin() + std::ptrdiff_t(pixel), bitmap.rgba.begin() + std::ptrdiff_t(pixel + 3));
    }
    return rgb;
}

}  // namespace

namespace detail {

DecodeResult decodePng(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    png_image image = blankImage();
    // Runs on every return below and frees what libpng still holds; the error texts have copied
    // image.message into a string by then.
    const ScopeExit release([&] { png_image_free(&image); });
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return std::string("damaged PNG: ") + image.message;
    }
    Decoded decoded;
    decoded.fullSize = {static_cast<int>(image.width), static_cast<int>(image.height)};
    // The size is known once the header is read, so an oversized picture is turned away before its
    // pixels are allocated or decoded.
    if (auto refusal = pixelCapRefusal(decoded.fullSize, options.maxPixels)) return std::move(*refusal);
    if (options.sizeOnly) return decoded;

    // Must be set before PNG_IMAGE_SIZE, which computes from it: RGBA takes 4 bytes a pixel, so
    // 100 x 50 needs 20000.
    image.format = PNG_FORMAT_RGBA;
    Bitmap& bitmap = decoded.bitmap;
    bitmap.width = decoded.fullSize.width;
    bitmap.height = decoded.fullSize.height;
    bitmap.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap.rgba.data(), 0, nullptr)) {
        return std::string("damaged PNG: ") + image.message;
    }
    return decoded;
}

}  // namespace detail

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) {
    if (!hasPixels(bitmap)) return {};
    png_image image = blankImage();
    const ScopeExit release([&] { png_image_free(&image); });
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    const bool opaque = isOpaque(bitmap);
    image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // Has to live until the write is done, since `pixels` may point into it.
    const std::vector<std::uint8_t> rgb = opaque ? withoutAlpha(bitmap) : std::vector<std::uint8_t>{};
    const std::uint8_t* pixels = opaque ? rgb.data() : bitmap.rgba.data();

    // Written once into a buffer of the largest size it can take, then trimmed.
    std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = png.size();
    // `size` goes in as the buffer's capacity and comes out as the bytes written; row stride 0
    // means tightly packed rows.
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, nullptr)) return {};
    png.resize(size);
    png.shrink_to_fit();
    return png;
}

}  // namespace pallad::camera
