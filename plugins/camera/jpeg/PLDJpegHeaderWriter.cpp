#include "PLDJpegHeaderWriter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ExifHexText.h"
#include "base/Log.h"
#include "base/Utf8.h"

namespace pallad::camera {
namespace {

constexpr std::uint64_t kEntryBytes = 12;
// Bytes ahead of IFD0's data block besides its entries: the TIFF header (8),
// the entry count (2), the "ExifOffset" entry (12), the next-directory offset (4).
constexpr std::uint64_t kIFD0Overhead = 26;
// The same for the sub-directory: the entry count and the next-directory offset.
constexpr std::uint64_t kSubIFDOverhead = 6;
// What the segment length counts besides the directories: itself, the EXIF
// header and the TIFF header.
constexpr std::uint64_t kSegmentOverhead = 16;
constexpr std::uint64_t kLargestSegmentLength = 65535;
constexpr std::string_view kExifHeader = "457869660000";  // "Exif\0\0"
constexpr std::string_view kTiffHeader = "4d4d002a00000008";  // "MM", 42, IFD0 at 8
constexpr std::uint8_t kExifPayloadStart[] = {'E', 'x', 'i', 'f', 0, 0};

struct Entry {
    std::uint64_t tag = 0;
    std::string head;
    std::string value;
};

// The integer part of a JSON number that is not negative and whose integer
// part is at most `most`.
std::optional<std::uint64_t> integerWithin(const Json& value, std::uint64_t most) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!(number >= 0 && std::trunc(number) <= static_cast<double>(most))) return std::nullopt;
    return static_cast<std::uint64_t>(number);
}

// Text a TIFF ASCII field can carry: readers stop at a NUL, and an empty one
// says nothing.
const std::string* writableText(const Json& value) {
    if (!value.is_string()) return nullptr;
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty() || text.find('\0') != std::string::npos || !isValidUtf8(text)) return nullptr;
    return &text;
}

const Json& member(const Json& object, std::string_view key) {
    static const Json kNothing;
    if (!object.is_object()) return kNothing;
    const auto found = object.find(key);
    return found == object.end() ? kNothing : *found;
}

bool holdsExif(std::span<const std::uint8_t> payload) {
    return payload.size() >= std::size(kExifPayloadStart) &&
           std::equal(std::begin(kExifPayloadStart), std::end(kExifPayloadStart), payload.begin());
}

bool isExifApp1(const JpegSegment& segment) {
    return segment.marker == jpeg_marker::kApp1 && holdsExif(segment.payload);
}

// A whole EXIF APP1 whose length field counts exactly the bytes after the marker.
bool isWholeExifSegment(std::span<const std::uint8_t> segment) {
    if (segment.size() < 4 || hexStringFromData(segment) != "ffe1") return false;
    const std::size_t length = std::size_t{segment[2]} << 8 | segment[3];
    return length == segment.size() - 2 && holdsExif(segment.subspan(4));
}

}  // namespace

const ExifTagFormatTable PLDJpegHeaderWriter::IFD0TagFormatDict = {
    // Text counts always come from the value: its bytes and the terminator.
    {"DateTime", {"0132", Ascii, 0, "00"}},
    {"Make", {"010f", Ascii, 0, ""}},
    {"Model", {"0110", Ascii, 0, ""}},
    {"Software", {"0131", Ascii, 0, ""}},
    {"XResolution", {"011a", Rational, 1, ""}},
    {"YResolution", {"011b", Rational, 1, ""}},
};

const ExifTagFormatTable PLDJpegHeaderWriter::SubIFDTagFormatDict = {
    {"DateTimeOriginal", {"9003", Ascii, 0, "00"}},
    {"DateTimeDigitized", {"9004", Ascii, 0, "00"}},
    {"ColorSpace", {"a001", Short, 1, ""}},
    {"PixelXDimension", {"a002", Long, 1, ""}},
    {"PixelYDimension", {"a003", Long, 1, ""}},
    {"SceneType", {"a301", Short, 1, ""}},
    {"ExposureMode", {"a402", Short, 1, ""}},
    {"WhiteBalance", {"a403", Short, 1, ""}},
    {"FocalLenIn35mmFilm", {"a405", Short, 1, ""}},
    {"SensingMethod", {"a217", Short, 1, ""}},
    {"ExposureProgram", {"8822", Short, 1, ""}},
    {"Flash", {"9209", Short, 1, ""}},
    {"MeteringMode", {"9207", Short, 1, ""}},
};

std::variant<std::string, JpegError> PLDJpegHeaderWriter::createExifAPP1(const Json& metadata) {
    std::uint64_t dataOffset = 0;
    const std::string ifd0 = createExifIFDFromDict(member(metadata, "{TIFF}"), IFD0TagFormatDict, true, dataOffset);
    const std::string subIfd =
        createExifIFDFromDict(member(metadata, "{Exif}"), SubIFDTagFormatDict, false, dataOffset);
    const std::uint64_t length = kSegmentOverhead + (ifd0.size() + subIfd.size()) / 2;
    if (length > kLargestSegmentLength) {
        return JpegError{fmt::format("the EXIF segment would be {} bytes long, more than the {} a JPEG segment holds",
                                     length, kLargestSegmentLength)};
    }
    return "ffe1" + formattedHexStringFromDecimalNumber(length, 4) + std::string(kExifHeader) +
           std::string(kTiffHeader) + ifd0 + subIfd;
}

std::string PLDJpegHeaderWriter::createExifIFDFromDict(const Json& values, const ExifTagFormatTable& formats,
                                                       bool isIFD0, std::uint64_t& currentDataOffset) {
    static const Json kNoValues = Json::object();
    std::vector<Entry> entries;
    for (const auto& [name, value] : (values.is_object() ? values : kNoValues).items()) {
        const auto known = formats.find(name);
        if (known == formats.end()) continue;
        std::optional<std::string> data = createIFDElementDataWithFormat(known->second, value);
        if (!data) {
            log("EXIF tag {} left out: its {} value does not fit the TIFF type {}", name, value.type_name(),
                known->second.type);
            continue;
        }
        entries.push_back({numericFromHexString(known->second.tag).value_or(0), createIFDElement(known->second, value),
                           std::move(*data)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    std::uint64_t address =
        currentDataOffset + kEntryBytes * entries.size() + (isIFD0 ? kIFD0Overhead : kSubIFDOverhead);
    std::string entryText;
    std::string dataBlock;
    for (Entry& entry : entries) {
        entryText += entry.head;
        if (entry.value.size() <= 8) {
            entryText += entry.value;
            continue;
        }
        entryText += formattedHexStringFromDecimalNumber(address, 8);
        // TIFF wants every value offset, and the next directory, on a word boundary.
        if (entry.value.size() % 4 != 0) entry.value += "00";
        dataBlock += entry.value;
        address += entry.value.size() / 2;
    }
    std::size_t count = entries.size();
    if (isIFD0) {
        // The sub-directory starts where IFD0's data block ends. Its tag sorts
        // after every IFD0 tag, so it goes last.
        appendExifOffsetTagTo(entryText, address);
        ++count;
    }
    currentDataOffset = address;
    return formattedHexStringFromDecimalNumber(count, 4) + entryText + "00000000" + dataBlock;
}

std::string PLDJpegHeaderWriter::createIFDElement(const ExifTagFormat& format, const Json& value) {
    std::uint64_t count = format.count;
    if (count == 0 && value.is_string()) {
        count = value.get_ref<const std::string&>().size() * DataTypeToWidth.at(format.type) +
                format.terminator.size() / 2;
    }
    return std::string(format.tag) + formatNumberWithLeadingZeroes(format.type, 4) +
           formattedHexStringFromDecimalNumber(count, 8);
}

std::optional<std::string> PLDJpegHeaderWriter::createIFDElementDataWithFormat(const ExifTagFormat& format,
                                                                               const Json& value) {
    switch (format.type) {
    case Ascii: {
        const std::string* text = writableText(value);
        if (!text) return std::nullopt;
        std::string hex = hexFromBytes(*text) + std::string(format.terminator);
        if (hex.size() < 8) hex.resize(8, '0');
        return hex;
    }
    case Short: {
        const auto number = integerWithin(value, 0xffff);
        if (!number) return std::nullopt;
        return formattedHexStringFromDecimalNumber(*number, 4) + "0000";  // left-justified in the field
    }
    case Long: {
        const auto number = integerWithin(value, 0xffffffff);
        if (!number) return std::nullopt;
        return formattedHexStringFromDecimalNumber(*number, 8);
    }
    case Rational:
        if (!value.is_number()) return std::nullopt;
        return decimalToUnsignedRational(value.get<double>());
    default:
        return std::nullopt;
    }
}

void PLDJpegHeaderWriter::appendExifOffsetTagTo(std::string& entries, std::uint64_t offset) {
    entries += createIFDElement(ExifOffsetFormat, Json(offset)) + formattedHexStringFromDecimalNumber(offset, 8);
}

std::variant<std::vector<std::uint8_t>, JpegError> PLDJpegHeaderWriter::spliceExifBlockIntoJpeg(
    std::span<const std::uint8_t> jpeg, std::string_view hexBlock) {
    const std::optional<std::vector<std::uint8_t>> block = bytesFromHex(hexBlock);
    if (!block) return JpegError{"the EXIF segment is not hexadecimal text"};
    if (!isWholeExifSegment(*block)) {
        return JpegError{"the EXIF segment is no APP1 with an EXIF header and a length matching its size"};
    }
    auto read = readJpegMarkers(jpeg);
    if (auto* error = std::get_if<JpegError>(&read)) return std::move(*error);
    const auto& segments = std::get<std::vector<JpegSegment>>(read);

    // In place of the first EXIF APP1; without one, after SOI and its APP0s
    // (JFIF and its extension), which must come first.
    const auto firstExif = std::find_if(segments.begin(), segments.end(), isExifApp1);
    std::size_t insertAt = static_cast<std::size_t>(firstExif - segments.begin());
    if (firstExif == segments.end()) {
        insertAt = 1;
        while (segments[insertAt].marker == jpeg_marker::kApp0) ++insertAt;
    }

    std::vector<std::uint8_t> spliced;
    spliced.reserve(jpeg.size() + block->size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i == insertAt) spliced.insert(spliced.end(), block->begin(), block->end());
        if (isExifApp1(segments[i])) continue;
        // Fill bytes between segments are dropped; from SOS on the bytes go unread.
        const auto bytes = i + 1 == segments.size() ? jpeg.subspan(segments[i].offset) : segments[i].bytesIn(jpeg);
        spliced.insert(spliced.end(), bytes.begin(), bytes.end());
    }
    return spliced;
}

}  // namespace pallad::camera
