#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "JpegMarkers.h"
#include "base/Json.h"

namespace pallad::camera {

// How one tag is written: its number, TIFF field type, count (0: taken from
// the value) and, for text, the hexadecimal terminator its value ends with.
struct ExifTagFormat {
    std::string_view tag;  // four lower-case hexadecimal digits
    int type = 0;
    std::uint32_t count = 0;
    std::string_view terminator;
};
using ExifTagFormatTable = std::map<std::string, ExifTagFormat, std::less<>>;

// Builds an EXIF APP1 segment (big-endian, as lower-case hexadecimal text)
// from image metadata with "{TIFF}" and "{Exif}" objects of tag names and
// values, and puts such a segment into JPEG bytes in place of their EXIF.
class PLDJpegHeaderWriter {
public:
    enum FieldType : int { Byte = 1, Ascii, Short, Long, Rational };

    static const ExifTagFormatTable IFD0TagFormatDict;
    static const ExifTagFormatTable SubIFDTagFormatDict;
    static constexpr ExifTagFormat ExifOffsetFormat{"8769", Long, 1, ""};
    // Byte width of the TIFF field types 1 to 12; 0 is no type.
    static constexpr std::array<std::uint32_t, 13> DataTypeToWidth{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

    // The whole segment: FF E1, its length, "Exif\0\0", the TIFF header, IFD0
    // and the EXIF sub-directory. Unknown tags are left out, values that do
    // not fit their type are left out with a log line; an error when the
    // segment exceeds the 65,535 bytes its length field can count.
    static std::variant<std::string, JpegError> createExifAPP1(const Json& metadata);

    // The JPEG with the segment in place of every EXIF APP1 (other APP1s, such
    // as XMP, stay), or, when it has none, right after SOI and the APP0s that
    // follow it. An error for a malformed JPEG or segment.
    static std::variant<std::vector<std::uint8_t>, JpegError> spliceExifBlockIntoJpeg(
        std::span<const std::uint8_t> jpeg, std::string_view hexBlock);

    // One directory: entry count, entries sorted by tag, the next-directory
    // offset 0, then the data block of the values longer than 4 bytes.
    // `currentDataOffset` comes in as where the preceding directory ends
    // (counted from the TIFF header, 0 before IFD0) and goes out as where this
    // one ends. IFD0 also gets the "ExifOffset" entry pointing just past it.
    static std::string createExifIFDFromDict(const Json& values, const ExifTagFormatTable& formats, bool isIFD0,
                                             std::uint64_t& currentDataOffset);

    // The first 8 bytes of an entry for a value that createIFDElementDataWithFormat
    // accepts: tag, type, count.
    static std::string createIFDElement(const ExifTagFormat& format, const Json& value);

    // The value as written: inline values padded to 4 bytes, longer ones
    // whole. Nothing for a value the type cannot hold (a text that is empty,
    // holds a NUL or is no UTF-8; a number that is negative, too large or not
    // finite; any other JSON type) or a type without an encoding.
    static std::optional<std::string> createIFDElementDataWithFormat(const ExifTagFormat& format, const Json& value);

    // Appends the "ExifOffset" entry pointing at `offset`.
    static void appendExifOffsetTagTo(std::string& entries, std::uint64_t offset);
};

}  // namespace pallad::camera
