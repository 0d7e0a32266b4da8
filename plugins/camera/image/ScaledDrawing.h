#pragma once

#include "Bitmap.h"
#include "ImageGeometry.h"

namespace pallad::camera {

// Draws `source` (which may be a decode-time-downscaled copy of a picture of
// `logicalSize`) by the plan onto a transparent canvas of the plan's size, with
// an area-averaging filter when it shrinks. The canvas stays transparent when
// the source has no pixels or the plan draws nothing.
Bitmap drawScaled(const Bitmap& source, PixelSize logicalSize, const DrawPlan& plan);

}  // namespace pallad::camera
