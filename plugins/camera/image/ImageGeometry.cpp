#include "ImageGeometry.h"

#include <algorithm>
#include <cmath>

namespace pallad::camera {

namespace {

bool isUsableSide(double side) { return std::isfinite(side) && side > 0; }

bool isUsable(PixelSize image, double width, double height) {
    return image.width > 0 && image.height > 0 && isUsableSide(width) && isUsableSide(height);
}

// A canvas side from whole pixels; nothing beyond the largest side.
std::optional<int> canvasSide(double wholePixels) {
    if (wholePixels > kMaxCanvasSide) return std::nullopt;
    return std::max(1, static_cast<int>(wholePixels));
}

std::optional<PixelSize> canvasOf(double wholeWidth, double wholeHeight) {
    const auto width = canvasSide(wholeWidth);
    const auto height = canvasSide(wholeHeight);
    if (!width || !height) return std::nullopt;
    if (std::uint64_t(*width) * std::uint64_t(*height) > kMaxCanvasPixels) return std::nullopt;
    return PixelSize{*width, *height};
}

// Whether the target is relatively wider than the picture (its width-to-picture
// ratio is the larger), compared by cross-multiplying: exact for whole sides,
// so a tie is a tie and the side that fits comes out as its bound, never as
// 332.99999 for 333.
int compareRatios(PixelSize image, double width, double height) {
    const double widthSide = width * image.height;
    const double heightSide = height * image.width;
    return (widthSide > heightSide) - (widthSide < heightSide);
}

}  // namespace

std::optional<DrawPlan> scaleAndCropPlan(PixelSize image, double targetWidth, double targetHeight) {
    if (!isUsable(image, targetWidth, targetHeight)) return std::nullopt;
    const auto canvas = canvasOf(std::round(targetWidth), std::round(targetHeight));
    if (!canvas) return std::nullopt;

    const double width = canvas->width;
    const double height = canvas->height;
    DrawPlan plan{0, 0, width, height, *canvas};
    const int wider = compareRatios(image, width, height);
    if (wider > 0) {
        plan.height = image.height * width / image.width;
        plan.y = (height - plan.height) / 2;
    } else if (wider < 0) {
        plan.width = image.width * height / image.height;
        plan.x = (width - plan.width) / 2;
    }
    return plan;
}

std::optional<DrawPlan> scaleToFitPlan(PixelSize image, double boundWidth, double boundHeight) {
    if (!isUsable(image, boundWidth, boundHeight)) return std::nullopt;
    double width = boundWidth;
    double height = boundHeight;
    if (compareRatios(image, boundWidth, boundHeight) > 0) {
        width = std::min(image.width * boundHeight / image.height, boundWidth);
    } else {
        height = std::min(image.height * boundWidth / image.width, boundHeight);
    }
    // A side that truncates to nothing leaves no picture to draw: the caller
    // keeps the unscaled one rather than a single pixel.
    if (std::trunc(width) < 1 || std::trunc(height) < 1) return std::nullopt;
    const auto canvas = canvasOf(std::trunc(width), std::trunc(height));
    if (!canvas) return std::nullopt;
    return DrawPlan{0, 0, double(canvas->width), double(canvas->height), *canvas};
}

}  // namespace pallad::camera
