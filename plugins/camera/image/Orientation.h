#pragma once

#include "Bitmap.h"

namespace pallad::camera {

// The picture turned upright by its EXIF orientation 1..8, mirrored ones
// included; 1 or an invalid value gives the picture unchanged.
Bitmap orientUpright(const Bitmap& bitmap, int exifOrientation);
// The size a picture of `stored` size shows at under that orientation (5..8 swap the sides).
PixelSize orientedSize(PixelSize stored, int exifOrientation);

}  // namespace pallad::camera
