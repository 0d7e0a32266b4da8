#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The marker segments of a JPEG file's header, read with every length checked
// against the bytes at hand.
namespace pallad::camera {

struct JpegError {
    std::string message;
};

namespace jpeg_marker {
inline constexpr std::uint8_t kTem = 0x01;
inline constexpr std::uint8_t kRst0 = 0xd0;
inline constexpr std::uint8_t kRst7 = 0xd7;
inline constexpr std::uint8_t kSoi = 0xd8;
inline constexpr std::uint8_t kEoi = 0xd9;
inline constexpr std::uint8_t kSos = 0xda;
inline constexpr std::uint8_t kApp0 = 0xe0;
inline constexpr std::uint8_t kApp1 = 0xe1;
inline constexpr std::uint8_t kCom = 0xfe;
}  // namespace jpeg_marker

struct JpegSegment {
    std::uint8_t marker = 0;   // the code after FF
    std::size_t offset = 0;    // of its FF, after any fill bytes
    std::size_t length = 0;    // the length field (which counts itself); 0 for a standalone marker
    std::span<const std::uint8_t> payload;  // what follows the length field

    // One past its last byte.
    std::size_t end() const { return offset + 2 + length; }
    // Its bytes, marker included.
    std::span<const std::uint8_t> bytesIn(std::span<const std::uint8_t> jpeg) const {
        return jpeg.subspan(offset, end() - offset);
    }
};

// The segments from SOI through the first SOS (whose end is where the
// entropy-coded data starts), or what is wrong: no SOI at the start, a byte
// other than FF where a marker belongs, a length below 2 or past the end, a
// second SOI, an EOI or the end of the bytes before any SOS. Fill bytes
// (FF FF...) before a marker are skipped; TEM and RSTn stand alone.
std::variant<std::vector<JpegSegment>, JpegError> readJpegMarkers(std::span<const std::uint8_t> jpeg);

}  // namespace pallad::camera
