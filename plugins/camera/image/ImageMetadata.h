#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Bitmap.h"
#include "base/Json.h"

namespace pallad::camera {

// A location fix for the GPS tags.
struct GpsFix {
    double latitude = 0, longitude = 0;
    std::optional<double> altitude;
    double timestamp = 0;  // s since 1970 UTC
};

// EXIF, TIFF and GPS metadata of a picture. exiv2 stays behind the pimpl; its
// exceptions never leave this class, they become the absent or error results.
class ImageMetadata {
public:
    ImageMetadata();  // empty
    ~ImageMetadata();
    ImageMetadata(const ImageMetadata& other);
    ImageMetadata& operator=(const ImageMetadata& other);

    // Nothing when the bytes carry no readable EXIF (logs "Can't read image metadata" only for
    // damaged metadata, not for its absence).
    static std::optional<ImageMetadata> read(std::span<const std::uint8_t> bytes);
    int orientation() const;  // 1..8, 1 when absent or invalid
    // The pixels were redrawn: Orientation 1 when `upright`, PixelXDimension/PixelYDimension (and the
    // TIFF ImageWidth/Length if present) set to `size`, and any thumbnail (IFD1) removed.
    void describeOutput(PixelSize size, bool upright);
    // Replaces the GPS tags: GPSLatitudeRef "N"/"S", GPSLatitude (degrees, minutes, seconds of the
    // absolute value), GPSLongitudeRef "E"/"W", GPSLongitude, GPSAltitudeRef 0/1 and GPSAltitude
    // only with a finite altitude, GPSTimeStamp (UTC h, m, s with microseconds) and GPSDateStamp
    // "yyyy:MM:dd" (UTC), and GPSVersionID 2.3.0.0 with any of them. A part that is not finite or
    // out of range is left out.
    void setGps(const GpsFix& fix);
    bool empty() const;
    // {"{Exif}": {...}, "{TIFF}": {...}, "{GPS}": {...}} with exiv2 tag names; a single number is a
    // JSON number, text and several numbers ("23/1 30/1 0/1000") are strings. Groups without tags,
    // the IFD pointers and long binary values are left out.
    Json describe() const;
    // The same encoded picture (JPEG or PNG) with this metadata in place of its own; an error text
    // when exiv2 refuses. An IFD0 or Exif directory that the read picture did not have gets the
    // tags that directory requires where they are absent (resolution and, for JPEG, YCbCr
    // positioning; Exif version 2.32, FlashpixVersion, sRGB and, for JPEG, the YCbCr components).
    std::variant<std::vector<std::uint8_t>, std::string> writeInto(std::span<const std::uint8_t> encoded) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pallad::camera
