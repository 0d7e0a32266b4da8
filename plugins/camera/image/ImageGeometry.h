#pragma once

#include <cstdint>
#include <optional>

#include "Bitmap.h"

namespace pallad::camera {

// A canvas larger than this is refused as absurd: JPEG's largest side, and the
// default decoding cap as an area.
inline constexpr int kMaxCanvasSide = 65500;
inline constexpr std::uint64_t kMaxCanvasPixels = 100'000'000;

// Where the picture lands on the canvas, in the coordinates of the picture at `fullSize`.
struct DrawPlan {
    double x = 0, y = 0, width = 0, height = 0;
    PixelSize canvas;
};

// Fills the target (rounded to whole pixels, at least 1) and crops the overflow,
// centring the picture on the side that overflows. Nothing ("could not scale")
// when a side is 0 or less, not finite, or the canvas would be absurdly large.
std::optional<DrawPlan> scaleAndCropPlan(PixelSize image, double targetWidth, double targetHeight);
// Fits inside the bound keeping the aspect ratio: the canvas is the drawn size,
// truncated to whole pixels; the side that fits equals its bound. Nothing as
// well when a side truncates to 0 (a 1 × 1 bound for a 3 : 2 picture).
std::optional<DrawPlan> scaleToFitPlan(PixelSize image, double boundWidth, double boundHeight);

}  // namespace pallad::camera
