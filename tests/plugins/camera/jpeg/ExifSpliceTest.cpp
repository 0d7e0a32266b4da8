/*
 * Puts a newly built EXIF segment into JPEGs with different header layouts and checks where it
 * lands, what it replaces and that the remaining bytes survive. One fixed set of metadata is
 * turned into hexadecimal text, spliced into an encoded image, and the result is read back with
 * the marker reader to label its segments. The same table of layouts then feeds jpeginfo and
 * exiv2, which have to find the expected tags without sharing any code with the writer. Malformed
 * images and malformed segments must each end in an error that names the fault.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ExifHexText.h"
#include "PLDJpegHeaderWriter.h"
#include "TestJpegs.h"

namespace pallad::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::HeaderSegment;
using Writer = PLDJpegHeaderWriter;

// The explicit length of 29 keeps the NUL that ends the identifier; without it the string would
// stop before that byte. XMP travels in an APP1 just as EXIF does, so this payload shows that
// segments are told apart by their header and not by their marker.
const std::string kXmpPayload = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";

// Covers the encodings used for these tags: text with and without multi-byte characters, short and
// long integers, and rationals, with 0.3 as a value that binary cannot hold exactly. The table in
// IndependentReadersAcceptTheSplicedFiles repeats these values, so the two must change together.
const Json kMetadata = {
    {"{TIFF}",
     {{"Make", "abc"},
      {"Model", "日本 Camera"},
      {"Software", "Über 1.0"},
      {"DateTime", "2024:01:02 03:04:05"},
      {"XResolution", 72},
      {"YResolution", 0.3}}},
    {"{Exif}",
     {{"ColorSpace", 1},
      {"PixelXDimension", 8},
      {"PixelYDimension", 8},
      {"DateTimeOriginal", "2024:01:02 03:04:05"},
      {"Flash", 0},
      {"FocalLenIn35mmFilm", 28},
      {"ExposureProgram", 2}}},
};

// Gives hexadecimal text, not bytes; tests that compare bytes decode it with bytesFromHex. If the
// segment could not be created, std::get throws and the test fails here.
std::string newSegment() { return std::get<std::string>(Writer::createExifAPP1(kMetadata)); }

// A file that cannot be read is recorded as a failure and gives an empty list. ADD_FAILURE is used
// because the fatal assertions need a function that returns void.
std::vector<JpegSegment> segmentsOf(const Bytes& jpeg) {
    auto read = readJpegMarkers(jpeg);
    if (auto* error = std::get_if<JpegError>(&read)) ADD_FAILURE() << error->message;
    return std::get_if<std::vector<JpegSegment>>(&read) ? std::get<std::vector<JpegSegment>>(read)
                                                         : std::vector<JpegSegment>{};
}

// The size is checked before six bytes are viewed, so a shorter payload is never read past its
// end. The comparison takes in both NULs after "Exif", which is why its literal also has an
// explicit length.
bool isExif(const JpegSegment& segment) {
    return segment.marker == jpeg_marker::kApp1 && segment.payload.size() >= 6 &&
           std::string_view(reinterpret_cast<const char*>(segment.payload.data()), 6) == std::string_view("Exif\0\0", 6);
}

// What each header segment is, up to the first table: "NEW" for the spliced
// EXIF segment, "EXIF" for any other, then "XMP", "APP0", "COM"...
std::vector<std::string> headerLabels(const Bytes& jpeg, const Bytes& newSegmentBytes) {
    std::vector<std::string> labels;
    for (const JpegSegment& segment : segmentsOf(jpeg)) {
        const auto bytes = segment.bytesIn(jpeg);
        if (segment.marker == 0xdb) break;  // DQT: the encoder's tables follow
        if (isExif(segment)) {
            // The whole segment is compared, marker and length included. An old EXIF segment left
            // behind, or a new one altered on the way, therefore reads "EXIF" and breaks the
            // expected list.
            labels.push_back(Bytes(bytes.begin(), bytes.end()) == newSegmentBytes ? "NEW" : "EXIF");
        } else if (segment.marker == jpeg_marker::kApp1) {
            // An APP1 without the EXIF header can only be XMP here, since the cases add no other
            // kind.
            labels.push_back("XMP");
        } else {
            labels.push_back(segment.marker == jpeg_marker::kSoi    ? "SOI"
                             : segment.marker == jpeg_marker::kApp0 ? "APP0"
                             : segment.marker == jpeg_marker::kCom  ? "COM"
                                                                    : "other");
        }
    }
    return labels;
}

// The file with every EXIF APP1 taken out; everything else byte for byte.
Bytes withoutExif(const Bytes& jpeg) {
    const auto segments = segmentsOf(jpeg);
    Bytes kept;
    for (const JpegSegment& segment : segments) {
        if (isExif(segment)) continue;
        // The last segment is the SOS, and the scan data after it belongs to no segment, so
        // everything from its offset to the end of the file is kept. The address comparison works
        // because the loop takes references into the same vector.
        const auto bytes = &segment == &segments.back() ? std::span(jpeg).subspan(segment.offset) : segment.bytesIn(jpeg);
        kept.insert(kept.end(), bytes.begin(), bytes.end());
    }
    return kept;
}

// On an error the failure is recorded and an empty file is returned, so the comparisons that
// follow fail as well instead of throwing.
Bytes spliced(const Bytes& jpeg, std::string_view hexBlock) {
    auto result = Writer::spliceExifBlockIntoJpeg(jpeg, hexBlock);
    if (auto* error = std::get_if<JpegError>(&result)) ADD_FAILURE() << error->message;
    return std::get_if<Bytes>(&result) ? std::get<Bytes>(result) : Bytes{};
}

// "(spliced)" contains none of the expected faults, so a splice that wrongly succeeds fails the
// search for the message.
std::string spliceError(const Bytes& jpeg, std::string_view hexBlock) {
    const auto result = Writer::spliceExifBlockIntoJpeg(jpeg, hexBlock);
    const auto* error = std::get_if<JpegError>(&result);
    return error ? error->message : "(spliced)";
}

// The expected labels run from SOI up to the first DQT and spell out the placement rule. With an
// EXIF APP1 present, the new segment takes the position of the first one, even behind an XMP
// segment as in "exif-xmp", and later ones disappear. Without one, it goes after SOI and the APP0
// segments that follow, so both the JFIF segment and its extension stay in front and XMP comes
// after.
const struct SpliceCase {
    const char* name;
    bool jfif;
    std::vector<HeaderSegment> segments;
    std::vector<std::string> expected;
} kSpliceCases[] = {
    {"plain", false, {}, {"SOI", "NEW"}},
    {"jfif", true, {}, {"SOI", "APP0", "NEW"}},
    {"jfif-extension", true, {{jpeg_marker::kApp0, std::string("JFXX\0\x13", 6)}}, {"SOI", "APP0", "APP0", "NEW"}},
    {"jfif-exif", true, {{jpeg_marker::kApp1, fixtures::foreignExifPayload()}}, {"SOI", "APP0", "NEW"}},
    {"xmp", true, {{jpeg_marker::kApp1, kXmpPayload}}, {"SOI", "APP0", "NEW", "XMP"}},
    {"exif-xmp",
     false,
     {{jpeg_marker::kApp1, kXmpPayload}, {jpeg_marker::kApp1, fixtures::foreignExifPayload()}},
     {"SOI", "XMP", "NEW"}},
    {"two-exif",
     true,
     {{jpeg_marker::kApp1, fixtures::foreignExifPayload()},
      {jpeg_marker::kCom, "between"},
      {jpeg_marker::kApp1, fixtures::foreignExifPayload() + "more"}},
     {"SOI", "APP0", "NEW", "COM"}},
    // At an even offset, where a scan two bytes at a time would take it for a segment.
    {"ff-e1-in-comment",
     true,
     {{jpeg_marker::kCom, std::string("\xff\xe1\x00\x0a" "Exif\0\0ab", 12)}},
     {"SOI", "APP0", "NEW", "COM"}},
};

TEST(ExifSplice, TheNewSegmentTakesThePlaceOfEveryExifApp1AndNothingElseChanges) {
    const std::string hex = newSegment();
    const Bytes block = *bytesFromHex(hex);
    for (const SpliceCase& c : kSpliceCases) {
        Bytes original = fixtures::encodedJpeg(c.jfif, c.segments);
        // Bytes after EOI, FF E1 among them, go along untouched.
        for (const std::uint8_t byte : {0xff, 0xe1, 0x00, 0x04, 0x61, 0x62}) original.push_back(byte);
        const Bytes result = spliced(original, hex);
        EXPECT_EQ(headerLabels(result, block), c.expected) << c.name;
        // Both sides lose their EXIF segments, the old ones here and the new one there, so
        // whatever is left has to match byte for byte. That takes in the scan and the bytes added
        // after EOI.
        EXPECT_EQ(withoutExif(result), withoutExif(original)) << c.name;
        // Splicing again replaces the segment with itself.
        EXPECT_EQ(spliced(result, hex), result) << c.name;
    }
}

TEST(ExifSplice, FillBytesBetweenSegmentsAreDropped) {
    // The APP0 and the SOS each have one extra FF before their marker. Of the 15 bytes, 13 remain:
    // six before the new segment and seven from the SOS on. Both segments have the length 2, which
    // counts just the length field itself, so they carry no payload.
    const Bytes jpeg = {0xff, 0xd8, 0xff, 0xff, 0xe0, 0x00, 0x02, 0xff, 0xff, 0xda, 0x00, 0x02, 0x01, 0xff, 0xd9};
    const std::string hex = newSegment();
    Bytes expected = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02};
    const Bytes block = *bytesFromHex(hex);
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), {0xff, 0xda, 0x00, 0x02, 0x01, 0xff, 0xd9});
    EXPECT_EQ(spliced(jpeg, hex), expected);
}

TEST(ExifSplice, MalformedJpegsAndSegmentsAreErrors) {
    const std::string hex = newSegment();
    const Bytes jpeg = fixtures::encodedJpeg(true, {{jpeg_marker::kApp1, fixtures::foreignExifPayload()}});
    const auto cut = [&](std::size_t size) { return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(size)); };
    // The offsets follow from the layout: the APP0 starts at 2 with the length 16 and so ends at 2
    // + 2 + 16 = 20, where the EXIF segment begins. Ten bytes cut into the first and thirty into
    // the second, while two bytes leave nothing but the SOI.
    const struct {
        Bytes jpeg;
        std::string fault;
    } badJpegs[] = {
        {{}, "does not start with an SOI"},
        {Bytes(jpeg.begin() + 2, jpeg.end()), "does not start with an SOI"},
        {cut(2), "truncated at offset 2"},
        {cut(10), "segment e0 at offset 2 with the length 16 runs past the end"},
        {cut(30), "segment e1 at offset 20"},
    };
    for (const auto& c : badJpegs) {
        EXPECT_NE(spliceError(c.jpeg, hex).find(c.fault), std::string::npos) << spliceError(c.jpeg, hex);
    }

    // A well-formed APP1 with a correct length, so the missing EXIF header is the one reason left
    // to refuse it. The length is written as a single byte after 00, which works while the payload
    // has at most 253 bytes; here it is 66 + 2 = 68.
    const std::string xmpHex = hexFromBytes(Bytes{0xff, 0xe1, 0x00, static_cast<std::uint8_t>(kXmpPayload.size() + 2)}) +
                               hexFromBytes(kXmpPayload);
    // Digits 4 to 7 hold the length. It now claims 16 while the segment keeps its real size, so
    // the two disagree.
    const std::string wrongLength = hex.substr(0, 4) + "0010" + hex.substr(8);
    // The faults are kept apart: dropping one digit leaves half a byte, "zz" keeps the size but is
    // no hexadecimal, and dropping two digits is still valid text whose length field is now one
    // too high.
    const struct {
        std::string hex;
        std::string fault;
    } badSegments[] = {
        {"", "no APP1 with an EXIF header"},
        {hex.substr(1), "not hexadecimal text"},
        {hex.substr(0, hex.size() - 2) + "zz", "not hexadecimal text"},
        {"ffe0" + hex.substr(4), "no APP1 with an EXIF header"},
        {wrongLength, "no APP1 with an EXIF header and a length matching its size"},
        {hex.substr(0, hex.size() - 2), "no APP1 with an EXIF header and a length matching its size"},
        {xmpHex, "no APP1 with an EXIF header"},
    };
    for (const auto& c : badSegments) {
        EXPECT_NE(spliceError(jpeg, c.hex).find(c.fault), std::string::npos) << c.hex.substr(0, 40);
    }
}

// One tag a line of `exiv2 -pv`: "0x010f Image Make Ascii 3 abc".
struct ReadTag {
    std::string type;
    // Number of values as stored in the entry; for Ascii that is bytes, with the closing NUL
    // included where the tag has one.
    int count = 0;
    std::string value;
};
// Keys are the group and the name, such as "Image.Make". If a tag occurs twice, the later line
// replaces the earlier one.
std::map<std::string, ReadTag> exivTags(const std::string& output) {
    std::map<std::string, ReadTag> tags;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, group, name;
        ReadTag read;
        // Lines that lack the four leading words and a number are passed over, so other output
        // does not become a tag.
        if (!(words >> tag >> group >> name >> read.type >> read.count)) continue;
        // The rest of the line is taken whole because values contain blanks: reading one more word
        // would cut "日本 Camera" after its first part. The blanks before the value are skipped
        // first.
        std::getline(words >> std::ws, read.value);
        tags[group + "." + name] = read;
    }
    return tags;
}

TEST(ExifSplice, IndependentReadersAcceptTheSplicedFiles) {
    const std::string hex = newSegment();
    for (const SpliceCase& c : kSpliceCases) {
        const auto path = fixtures::writeTempFile(c.name, spliced(fixtures::encodedJpeg(c.jfif, c.segments), hex));

        const fixtures::ToolRun jpeginfo = fixtures::runTool("jpeginfo", {"-c", path.string()});
        // GTEST_SKIP leaves the whole test, not just this case. The same holds for exiv2 below, so
        // without that tool jpeginfo has checked the first file and no other.
        if (!jpeginfo.started) GTEST_SKIP() << "jpeginfo is not installed";
        EXPECT_EQ(jpeginfo.exitCode, 0) << c.name << ": " << jpeginfo.output;
        EXPECT_NE(jpeginfo.output.find(" OK"), std::string::npos) << c.name << ": " << jpeginfo.output;
        EXPECT_NE(jpeginfo.output.find("Exif"), std::string::npos) << c.name << ": " << jpeginfo.output;

        const fixtures::ToolRun exiv2 = fixtures::runTool("exiv2", {"-pv", path.string()});
        if (!exiv2.started) GTEST_SKIP() << "exiv2 is not installed";
        EXPECT_EQ(exiv2.exitCode, 0) << c.name << ": " << exiv2.output;
        EXPECT_EQ(exiv2.output.find("Warning"), std::string::npos) << c.name << ": " << exiv2.output;
        EXPECT_EQ(exiv2.output.find("Error"), std::string::npos) << c.name << ": " << exiv2.output;
        const auto tags = exivTags(exiv2.output);
        // Ascii counts are bytes, not characters: "日本 Camera" takes 6 + 1 + 6 = 13 and "Über 1.0"
        // takes 9. The dates count 20 because their 19 characters are followed by a NUL, which
        // Make, Model and Software do without. The 0.3 given for YResolution has to come back as
        // 3/10.
        const struct {
            const char* key;
            const char* type;
            int count;
            const char* value;
        } expected[] = {
            {"Image.Make", "Ascii", 3, "abc"},
            {"Image.Model", "Ascii", 13, "日本 Camera"},
            {"Image.Software", "Ascii", 9, "Über 1.0"},
            {"Image.DateTime", "Ascii", 20, "2024:01:02 03:04:05"},
            {"Image.XResolution", "Rational", 1, "72/1"},
            {"Image.YResolution", "Rational", 1, "3/10"},
            {"Photo.DateTimeOriginal", "Ascii", 20, "2024:01:02 03:04:05"},
            {"Photo.ColorSpace", "Short", 1, "1"},
            {"Photo.PixelXDimension", "Long", 1, "8"},
            {"Photo.PixelYDimension", "Long", 1, "8"},
            {"Photo.Flash", "Short", 1, "0"},
            {"Photo.FocalLengthIn35mmFilm", "Short", 1, "28"},
            {"Photo.ExposureProgram", "Short", 1, "2"},
        };
        for (const auto& e : expected) {
            const auto found = tags.find(e.key);
            // Fatal, because the checks below dereference the iterator.
            ASSERT_NE(found, tags.end()) << c.name << " lacks " << e.key << ":\n" << exiv2.output;
            EXPECT_EQ(found->second.type, e.type) << c.name << " " << e.key;
            EXPECT_EQ(found->second.count, e.count) << c.name << " " << e.key;
            EXPECT_EQ(found->second.value, e.value) << c.name << " " << e.key;
        }
        // An exact count also catches tags that nobody asked for, such as some left over from the
        // replaced EXIF segment.
        EXPECT_EQ(tags.size(), std::size(expected) + 1) << c.name << ":\n" << exiv2.output;  // and ExifTag
    }
}

TEST(ExifSplice, StructureValidatesWithExiftool) {
    const auto path = fixtures::writeTempFile("validate", spliced(fixtures::encodedJpeg(true), newSegment()));
    // With -a exiftool prints repeated tags too, so one warning does not hide the others.
    const fixtures::ToolRun exiftool = fixtures::runTool("exiftool", {"-validate", "-warning", "-a", path.string()});
    if (!exiftool.started) GTEST_SKIP() << "exiftool is not installed";
    EXPECT_EQ(exiftool.exitCode, 0) << exiftool.output;
    // Only complaints about which tags the tables hold may remain; none about
    // order, offsets, counts or terminators.
    std::istringstream lines(exiftool.output);
    for (std::string line; std::getline(lines, line);) {
        // A search that must match at position 0 serves as a prefix test; lines that are no
        // warnings are ignored.
        if (line.rfind("Warning", 0) != 0) continue;
        EXPECT_NE(line.find("Missing required JPEG"), std::string::npos) << line;
    }
    // The loop above would also pass on output with no warnings at all. Asking for this one proves
    // that the validation ran and reached the sub-directory. The metadata has no ExifVersion, so
    // the warning is expected, and this check has to change if the writer ever adds that tag.
    EXPECT_NE(exiftool.output.find("Missing required JPEG ExifIFD tag 0x9000 ExifVersion"), std::string::npos)
        << exiftool.output;
}

}  // namespace
}  // namespace pallad::camera
