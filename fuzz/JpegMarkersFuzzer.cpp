// Arbitrary bytes as a JPEG header: segments that all lie inside the bytes and
// follow one another, or a reason; and splicing an EXIF block into them gives
// a file whose own header reads back, or an error. Never a crash, leak or hang.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "JpegMarkers.h"
#include "PLDJpegHeaderWriter.h"

using namespace pallad::camera;

namespace {

void checkSegments(std::span<const std::uint8_t> jpeg, const std::vector<JpegSegment>& segments) {
    std::size_t previousEnd = 0;
    for (const JpegSegment& segment : segments) {
        if (segment.offset < previousEnd || segment.end() > jpeg.size()) std::abort();
        if (jpeg[segment.offset] != 0xff || jpeg[segment.offset + 1] != segment.marker) std::abort();
        previousEnd = segment.end();
    }
    if (segments.empty() || segments.front().marker != jpeg_marker::kSoi ||
        segments.back().marker != jpeg_marker::kSos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> jpeg(data, size);
    const auto read = readJpegMarkers(jpeg);
    const auto* segments = std::get_if<std::vector<JpegSegment>>(&read);
    if (segments) checkSegments(jpeg, *segments);

    // A minimal EXIF segment: "Exif\0\0", a big-endian TIFF header, an empty IFD0.
    static constexpr char kBlock[] = "ffe10014457869660000" "4d4d002a00000008" "000000000000";
    const auto spliced = PLDJpegHeaderWriter::spliceExifBlockIntoJpeg(jpeg, kBlock);
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&spliced)) {
        if (!segments) std::abort();  // a malformed file must not come out spliced
        const auto again = readJpegMarkers(*bytes);
        if (!std::holds_alternative<std::vector<JpegSegment>>(again)) std::abort();
    }
    return 0;
}
