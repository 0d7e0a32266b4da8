/*
 * Walks a JPEG header marker by marker, from SOI to the first SOS, and either lists the segments
 * or reports the first thing wrong. Each step moves `at` to the end of the segment just read,
 * where the next FF must stand. On success the list begins with SOI and ends with SOS, which
 * spliceExifBlockIntoJpeg relies on to stop its APP0 search and to copy the rest of the picture.
 */
#include "JpegMarkers.h"

#include <fmt/format.h>

namespace pallad::camera {
namespace {

// These markers have no length field; looking for one would take the bytes that follow for a
// length.
bool standsAlone(std::uint8_t marker) {
    using namespace jpeg_marker;
    return marker == kTem || (marker >= kRst0 && marker <= kRst7) || marker == kSoi || marker == kEoi;
}

JpegError truncatedAt(std::size_t offset) {
    return {fmt::format("JPEG is truncated at offset {} before its first scan", offset)};
}

}  // namespace

std::variant<std::vector<JpegSegment>, JpegError> readJpegMarkers(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 2 || jpeg[0] != 0xff || jpeg[1] != jpeg_marker::kSoi) {
        return JpegError{"not a JPEG: it does not start with an SOI marker"};
    }
    std::vector<JpegSegment> segments(1);
    segments[0].marker = jpeg_marker::kSoi;
    std::size_t at = 2;
    for (;;) {
        if (at >= jpeg.size()) return truncatedAt(at);
        if (jpeg[at] != 0xff) {
            return JpegError{fmt::format("JPEG has the byte {:02x} at offset {} where a marker belongs", jpeg[at], at)};
        }
        while (at + 1 < jpeg.size() && jpeg[at + 1] == 0xff) ++at;
        // `at` is now on the last FF of any fill run, the one that belongs to the marker.
        if (at + 1 >= jpeg.size()) return truncatedAt(at);
        JpegSegment segment;
        segment.marker = jpeg[at + 1];
        segment.offset = at;
        if (segment.marker == 0x00) return JpegError{fmt::format("JPEG has a stuffed FF 00 at offset {} in its header", at)};
        if (segment.marker == jpeg_marker::kSoi) return JpegError{fmt::format("JPEG has a second SOI at offset {}", at)};
        if (segment.marker == jpeg_marker::kEoi) {
            return JpegError{fmt::format("JPEG ends (EOI at offset {}) before its first scan", at)};
        }
        if (!standsAlone(segment.marker)) {
            if (at + 4 > jpeg.size()) return truncatedAt(at);
            // Big-endian and counting its own two bytes: 00 10 is 16, which leaves 14 of payload.
            segment.length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
            if (segment.length < 2) {
                return JpegError{fmt::format("JPEG segment {:02x} at offset {} has the length {}, below 2",
                                             segment.marker, at, segment.length)};
            }
            if (segment.end() > jpeg.size()) {
                return JpegError{fmt::format("JPEG segment {:02x} at offset {} with the length {} runs past the end "
                                             "of the {} bytes",
                                             segment.marker, at, segment.length, jpeg.size())};
            }
            // The check for a length below 2 keeps this subtraction from wrapping. The payload is
            // a view, so the caller's bytes must outlive it.
            segment.payload = jpeg.subspan(at + 4, segment.length - 2);
        }
        at = segment.end();
        segments.push_back(segment);
        if (segment.marker == jpeg_marker::kSos) return segments;
    }
}

}  // namespace pallad::camera
