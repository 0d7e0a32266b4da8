/*
 * Checks how a JSON object of metadata becomes the hexadecimal text of an EXIF APP1 segment, from
 * single values up to the whole. A value is first encoded by its tag's format, then the entries of
 * one directory are sorted and given offsets into a data block, and finally both directories are
 * joined behind the headers. Offsets count from the TIFF header, the "4d4d002a", which lies 10
 * bytes into the segment. Values that do not fit are left out with a log line, while a segment
 * that is too long is refused altogether.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ExifHexText.h"
#include "PLDJpegHeaderWriter.h"
#include "platform/sim/CapturingLogSink.h"

namespace pallad::camera {
namespace {

using Writer = PLDJpegHeaderWriter;

constexpr std::string_view kDateTime = "2024:01:02 03:04:05";  // 19 characters
// With the NUL these are 20 bytes, the count 0x14 seen in the expected entries.
const std::string kDateTimeHex = hexFromBytes(kDateTime) + "00";

// Looks in the IFD0 table first and then in the sub-directory's. The name has to be in one of
// them, as the second result is dereferenced without a check.
const ExifTagFormat& formatOf(std::string_view name) {
    const auto ifd0 = Writer::IFD0TagFormatDict.find(name);
    return ifd0 != Writer::IFD0TagFormatDict.end() ? ifd0->second : Writer::SubIFDTagFormatDict.find(name)->second;
}

// An error comes back as text, so a test can compare it like a segment, and an unexpected one
// shows its message in the failure.
std::string segmentOf(const Json& metadata) {
    auto created = Writer::createExifAPP1(metadata);
    if (const auto* error = std::get_if<JpegError>(&created)) return "error: " + error->message;
    return std::get<std::string>(created);
}

TEST(PLDJpegHeaderWriter, EntriesHoldTheirValuesInlineOrWhole) {
    // An entry has 12 bytes: the 8 of the head, then 4 that hold the value or its offset. Values
    // of up to 4 bytes come back filled up on the right, so "abc" gives 61626300 with the count
    // still 3, and the short 1 gives 00010000. Longer ones come back whole and without padding,
    // like the five bytes of "Über"; the directory adds that later. Fractions are cut off, so
    // 65535.7 still fits a short.
    const struct {
        std::string_view name;
        Json input;
        std::string head;     // tag, type, count
        std::string encoded;  // inline (8 digits) or for the data block
    } cases[] = {
        {"Make", "abc", "010f000200000003", "61626300"},
        {"DateTime", kDateTime, "0132000200000014", kDateTimeHex},
        {"ColorSpace", 1, "a001000300000001", "00010000"},
        {"XResolution", 72, "011a000500000001", "0000004800000001"},
        {"YResolution", 0.5, "011b000500000001", "0000000100000002"},
        {"PixelXDimension", 4032, "a002000400000001", "00000fc0"},
        {"PixelYDimension", 4294967295.0, "a003000400000001", "ffffffff"},
        {"Flash", 65535.7, "9209000300000001", "ffff0000"},
        // Text is UTF-8, counted in bytes; the count takes the NUL only where
        // the tag ends with one.
        {"Make", "é", "010f000200000002", "c3a90000"},
        {"Model", "日本", "0110000200000006", "e697a5e69cac"},
        {"Software", "Über", "0131000200000005", "c39c626572"},
        {"DateTimeOriginal", "2024:01:02", "900300020000000b", hexFromBytes("2024:01:02") + "00"},
        {"DateTimeDigitized", "é", "9004000200000003", "c3a90000"},
    };
    for (const auto& c : cases) {
        const ExifTagFormat& format = formatOf(c.name);
        EXPECT_EQ(Writer::createIFDElementDataWithFormat(format, c.input), c.encoded) << c.name << " " << c.input;
        EXPECT_EQ(Writer::createIFDElement(format, c.input), c.head) << c.name << " " << c.input;
    }
}

TEST(PLDJpegHeaderWriter, ValuesTheirTypeCannotHoldHaveNoEncoding) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The range is checked against the number as given: -0.5 is refused although cutting off the
    // fraction would leave 0. Numbers in quotes and booleans are not converted. Text must be
    // non-empty, valid UTF-8 and without a NUL inside.
    const struct {
        std::string_view name;
        std::vector<Json> refused;
    } cases[] = {
        {"ColorSpace", {-1, 65536, nan, infinity, "1", true, nullptr, Json::array({1})}},
        {"PixelXDimension", {-0.5, 4294967296.0, std::numeric_limits<std::uint64_t>::max(), "8"}},
        {"XResolution", {-72, 4294967296.0, nan, -infinity, "72", Json::object()}},
        {"Make", {"", 42, std::string("a\0b", 3), "\xff\xfe", Json::array({"abc"})}},
        {"DateTime", {"", 20240102}},
    };
    for (const auto& c : cases) {
        for (const Json& value : c.refused) {
            // The replace handler is needed for the Make value that is not valid UTF-8; by default
            // dump would throw on it while the failure message is being built.
            EXPECT_EQ(Writer::createIFDElementDataWithFormat(formatOf(c.name), value), std::nullopt)
                << c.name << " " << value.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    }
    // These types have a width in DataTypeToWidth but no encoding, not even for a plain 1. Types 2
    // to 5 are the ones the cases above encode.
    for (const int type : {1, 6, 7, 8, 9, 10, 11, 12}) {
        EXPECT_EQ(Writer::createIFDElementDataWithFormat({"0001", type, 1, ""}, 1), std::nullopt) << type;
    }
}

TEST(PLDJpegHeaderWriter, TablesKnowTheirTagsAndWidths) {
    // Both sizes are fixed on purpose, so adding a tag to a table means changing its number here.
    EXPECT_EQ(Writer::IFD0TagFormatDict.size(), 6u);
    EXPECT_EQ(Writer::SubIFDTagFormatDict.size(), 13u);
    // The "ExifOffset" entry goes after all others of IFD0 because it sorts last.
    for (const auto& [name, format] : Writer::IFD0TagFormatDict) {
        EXPECT_LT(numericFromHexString(format.tag), numericFromHexString(Writer::ExifOffsetFormat.tag)) << name;
    }
    // Indexed by the TIFF type number, which starts at 1, so slot 0 is a filler. A rational, type
    // 5, takes 8 bytes for its two 32-bit parts.
    EXPECT_EQ(Writer::DataTypeToWidth, (std::array<std::uint32_t, 13>{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8}));
    std::string entries;
    // Appends to the text it is given: tag 8769, type 4, count 1 and the offset itself, 12 bytes
    // in all.
    Writer::appendExifOffsetTagTo(entries, 0x3a);
    EXPECT_EQ(entries, "87690004000000010000003a");
}

TEST(PLDJpegHeaderWriter, Ifd0DataBlockStartsAfterItsEntriesAndTheExifOffset) {
    // Listed out of tag order: the directory sorts them, and its data block follows.
    const Json values = {{"DateTime", kDateTime}, {"XResolution", 72}};
    std::uint64_t offset = 0;
    // The data starts at 2 × 12 + 26: 8 bytes of TIFF header, 2 for the entry count, 12 for the
    // ExifOffset entry and 4 for the link to a next directory. The count is 3 for two values
    // because ExifOffset is an entry too.
    EXPECT_EQ(Writer::createExifIFDFromDict(values, Writer::IFD0TagFormatDict, true, offset),
              "0003"
              "011a000500000001" "00000032"  // data at 2 × 12 + 26 = 50
              "0132000200000014" "0000003a"  // 50 + 8
              "8769000400000001" "0000004e"  // the sub-directory at 58 + 20
              "00000000"
              "0000004800000001" + kDateTimeHex);
    // The offset is also a result: 50 + 8 + 20 is the end of the data and the place where the
    // sub-directory must start, the same 0x4e as in the ExifOffset entry.
    EXPECT_EQ(offset, 78u);

    // Odd-length values are padded so that every offset stays even.
    const Json odd = {{"Software", "abcde"}, {"Make", "Canon"}, {"Model", "EOS"}};
    // Set back because the call before left 78 in it.
    offset = 0;
    EXPECT_EQ(Writer::createExifIFDFromDict(odd, Writer::IFD0TagFormatDict, true, offset),
              "0004"
              "010f000200000005" "0000003e"  // 3 × 12 + 26 = 62
              "0110000200000003" "454f5300"
              "0131000200000005" "00000044"  // 62 + 6
              "8769000400000001" "0000004a"
              "00000000"
              "43616e6f6e00" "616263646500");
    // "Canon" and "abcde" each take 6 bytes of data, so 62 + 6 + 6. Their counts stay 5, as the
    // padding is no part of the value; "EOS" sits in its entry and takes none.
    EXPECT_EQ(offset, 74u);
}

TEST(PLDJpegHeaderWriter, SegmentLaysOutBothDirectoriesInTagOrder) {
    const Json metadata = {
        {"{TIFF}", {{"XResolution", 72}, {"Make", "abc"}, {"Unknown", 1}}},
        {"{Exif}", {{"PixelXDimension", 8}, {"ColorSpace", 1}, {"DateTimeOriginal", kDateTime}}},
    };
    // The length 0x80 is 128: 2 for the field itself, 6 for the EXIF header and 120 from the TIFF
    // header on, where the date ends at 100 + 20. The marker is not counted. "Unknown" is in
    // neither table and leaves no entry.
    EXPECT_EQ(segmentOf(metadata),
              "ffe1" "0080" "457869660000" "4d4d002a" "00000008"
              // IFD0 at 8: 50 bytes
              "0003"
              "010f000200000003" "61626300"
              "011a000500000001" "00000032"
              "8769000400000001" "0000003a"
              "00000000"
              "0000004800000001"
              // the sub-directory at 58: 62 bytes, its data at 58 + 3 × 12 + 6 = 100
              "0003"
              "9003000200000014" "00000064"
              "a001000300000001" "00010000"
              "a002000400000001" "00000008"
              "00000000" + kDateTimeHex);

    // Both directories are written even when empty. IFD0 then holds ExifOffset alone and ends at 8
    // + 2 + 12 + 4 = 26, or 0x1a, where a sub-directory without entries follows.
    EXPECT_EQ(segmentOf(Json::object()),
              "ffe1" "0028" "457869660000" "4d4d002a" "00000008"
              "0001" "8769000400000001" "0000001a" "00000000"
              "0000" "00000000");
    // Metadata of the wrong shape counts as having no tags, for the whole as well as for a single
    // group, and is no error.
    EXPECT_EQ(segmentOf(Json::array()), segmentOf(Json::object()));
    EXPECT_EQ(segmentOf({{"{TIFF}", "Make"}, {"{Exif}", {1, 2}}}), segmentOf(Json::object()));
}

TEST(PLDJpegHeaderWriter, ValuesThatDoNotFitAreLeftOutWithALogLine) {
    // The sink has to be in place before the segment is built, since the lines are written during
    // that call.
    auto logs = platform::CapturingLogSink::install();
    const Json metadata = {
        {"{TIFF}", {{"Make", 42}, {"Model", "ok"}}},
        {"{Exif}", {{"ColorSpace", -1}, {"PixelXDimension", "8"}, {"Flash", 0}}},
    };
    const std::string segment = segmentOf(metadata);
    // The 36 digits before it are the marker, the length, the EXIF header and the TIFF header: 4 +
    // 4 + 12 + 16. Entries must be counted after the refused values are gone, or readers would
    // expect one too many.
    EXPECT_EQ(segment.substr(36, 4), "0002");  // Model and ExifOffset
    EXPECT_NE(segment.find("0110000200000002" "6f6b0000"), std::string::npos);
    EXPECT_EQ(segment.find("010f"), std::string::npos);
    EXPECT_NE(segment.find("0001" "9209000300000001" "00000000"), std::string::npos);
    EXPECT_TRUE(logs->contains("EXIF tag Make left out: its number value does not fit the TIFF type 2"));
    EXPECT_TRUE(logs->contains("EXIF tag ColorSpace left out: its number value does not fit the TIFF type 3"));
    EXPECT_TRUE(logs->contains("EXIF tag PixelXDimension left out: its string value does not fit the TIFF type 4"));
    // Values that fit, here Model and Flash, write no line.
    EXPECT_EQ(logs->lines().size(), 3u);
    // The checks above are all non-fatal, so the sink is removed even when one of them fails. An
    // ASSERT would return early and leave it installed for later tests.
    platform::CapturingLogSink::uninstall();
}

TEST(PLDJpegHeaderWriter, SegmentBeyondTheTwoByteLengthIsRefused) {
    // 52 bytes besides the text, whose length is padded to even.
    const auto withMake = [](std::size_t bytes) { return Json{{"{TIFF}", {{"Make", std::string(bytes, 'x')}}}}; };
    // The 52 are 2 for the length field, 6 for the EXIF header, 8 for the TIFF header, 30 for IFD0
    // with its two entries and 6 for the empty sub-directory. 65482 + 52 = 65534, or 0xfffe, is
    // the largest length that can occur, since all parts are even.
    EXPECT_EQ(segmentOf(withMake(65482)).substr(0, 8), "ffe1fffe");
    // One byte more is padded to 65484, so the length jumps by two and skips 65535.
    EXPECT_EQ(segmentOf(withMake(65483)),
              "error: the EXIF segment would be 65536 bytes long, more than the 65535 a JPEG segment holds");
    EXPECT_EQ(segmentOf(withMake(200000)).rfind("error: the EXIF segment would be 200052 bytes long", 0), 0u);
}

}  // namespace
}  // namespace pallad::camera
