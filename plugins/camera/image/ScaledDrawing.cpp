// The drawing runs on pixman's separable convolution, which averages all the
// source pixels under each canvas pixel; its cost follows the source's area,
// not the shrink factor squared times the canvas.
#include "ScaledDrawing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <pixman.h>

namespace pallad::camera {

namespace {

// Bytes R, G, B, A in memory, as pixman names them by a 32-bit word.
constexpr pixman_format_code_t kRgbaFormat =
    std::endian::native == std::endian::little ? PIXMAN_a8b8g8r8 : PIXMAN_r8g8b8a8;
// Sixteen filter phases between two source pixels, as cairo uses.
constexpr int kSubsampleBits = 4;

struct ImageRelease {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, ImageRelease>;

// pixman composites premultiplied pixels.
bool isOpaque(const std::vector<std::uint8_t>& rgba) {
    for (std::size_t alpha = 3; alpha < rgba.size(); alpha += 4) {
        if (rgba[alpha] != 255) return false;
    }
    return true;
}

void premultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int alpha = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
}

void unpremultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int alpha = rgba[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            rgba[i + c] = static_cast<std::uint8_t>(std::min(255, (rgba[i + c] * 255 + alpha / 2) / alpha));
        }
    }
}

PixmanImage wrap(Bitmap& bitmap) {
    return PixmanImage(pixman_image_create_bits(kRgbaFormat, bitmap.width, bitmap.height,
                                                reinterpret_cast<std::uint32_t*>(bitmap.rgba.data()),
                                                bitmap.width * 4));
}

// The filter's width from the source pixels per canvas pixel along one side:
// never below one, as growing needs no averaging and the filter then
// interpolates between neighbours; never beyond the source's side, which it
// would average whole anyway (and pixman's 16.16 fixed point cannot hold more
// than 32767).
pixman_fixed_t filterScale(double sourcePerCanvas, int sourceSide) {
    const double widest = std::clamp(double(sourceSide), 1.0, 32767.0);
    return static_cast<pixman_fixed_t>(std::clamp(sourcePerCanvas, 1.0, widest) * 65536.0);
}

bool setFilter(pixman_image_t* image, pixman_fixed_t scaleX, pixman_fixed_t scaleY) {
    int count = 0;
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &count, scaleX, scaleY, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
        kSubsampleBits, kSubsampleBits);
    if (parameters == nullptr) return false;
    const bool set = pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
    std::free(parameters);
    return set;
}

bool drawsSomething(const Bitmap& source, PixelSize logicalSize, const DrawPlan& plan) {
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    return hasPixels(source) && logicalSize.width > 0 && logicalSize.height > 0 && positive(plan.width) &&
           positive(plan.height) && std::isfinite(plan.x) && std::isfinite(plan.y);
}

}  // namespace

Bitmap drawScaled(const Bitmap& source, PixelSize logicalSize, const DrawPlan& plan) {
    Bitmap canvas{plan.canvas.width, plan.canvas.height, {}};
    if (canvas.width <= 0 || canvas.height <= 0) return {};
    canvas.rgba.assign(std::size_t(canvas.width) * std::size_t(canvas.height) * 4, 0);
    if (!drawsSomething(source, logicalSize, plan)) return canvas;

    // The canvas pixels the drawing touches, whole pixels rounded outwards.
    const int left = static_cast<int>(std::clamp(std::floor(plan.x), 0.0, double(canvas.width)));
    const int top = static_cast<int>(std::clamp(std::floor(plan.y), 0.0, double(canvas.height)));
    const int right = static_cast<int>(std::clamp(std::ceil(plan.x + plan.width), 0.0, double(canvas.width)));
    const int bottom = static_cast<int>(std::clamp(std::ceil(plan.y + plan.height), 0.0, double(canvas.height)));
    if (left >= right || top >= bottom) return canvas;

    // pixman reads the source through a mutable pointer; a copy is made only
    // to premultiply it.
    Bitmap premultiplied;
    const bool opaque = isOpaque(source.rgba);
    if (!opaque) {
        premultiplied = source;
        premultiply(premultiplied.rgba);
    }
    Bitmap& pixels = opaque ? const_cast<Bitmap&>(source) : premultiplied;
    const PixmanImage from = wrap(pixels);
    const PixmanImage to = wrap(canvas);
    if (!from || !to) return canvas;

    // Canvas to source: into the picture at its logical size by the plan, then
    // into the source, which may be a smaller copy of that picture.
    const double scaleX = logicalSize.width / plan.width * source.width / logicalSize.width;
    const double scaleY = logicalSize.height / plan.height * source.height / logicalSize.height;
    pixman_f_transform matrix{};
    pixman_f_transform_init_identity(&matrix);
    matrix.m[0][0] = scaleX;
    matrix.m[0][2] = -plan.x * scaleX;
    matrix.m[1][1] = scaleY;
    matrix.m[1][2] = -plan.y * scaleY;
    pixman_transform transform{};
    if (!pixman_transform_from_pixman_f_transform(&transform, &matrix) ||
        !pixman_image_set_transform(from.get(), &transform)) {
        return canvas;
    }
    // Whole pixels onto whole pixels are copied as they are; the convolution
    // would blur them with their neighbours.
    const bool copies = scaleX == 1 && scaleY == 1 && plan.x == std::floor(plan.x) && plan.y == std::floor(plan.y);
    const bool filtered = copies ? pixman_image_set_filter(from.get(), PIXMAN_FILTER_NEAREST, nullptr, 0)
                                 : setFilter(from.get(), filterScale(scaleX, source.width), filterScale(scaleY, source.height));
    if (!filtered) return canvas;
    // The edge pixels repeat outwards, so that the picture's border is not
    // averaged with transparency; only the drawn rectangle is composited.
    pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), left, top, 0, 0, left, top,
                             right - left, bottom - top);
    if (!opaque) unpremultiply(canvas.rgba);
    return canvas;
}

}  // namespace pallad::camera
