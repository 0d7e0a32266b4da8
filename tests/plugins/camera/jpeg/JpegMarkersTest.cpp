/*
 * Checks the reader that walks a JPEG header marker by marker and returns either the list of
 * segments from SOI through SOS or an error. A hand-written header fixes the exact offsets,
 * lengths and payloads, and a table of broken headers fixes the message and position for each
 * fault. The last test takes a real encoded image and cuts it at each length before the scan.
 * Together they settle that a header is complete once its SOS segment is, whatever follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JpegMarkers.h"
#include "TestJpegs.h"

namespace pallad::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "(read)" stands for success and matches none of the expected faults, so a header that is wrongly
// accepted fails the search.
std::string errorOf(const std::variant<std::vector<JpegSegment>, JpegError>& read) {
    const auto* error = std::get_if<JpegError>(&read);
    return error ? error->message : "(read)";
}

TEST(JpegMarkers, ReadsSegmentsThroughSosSkippingFillBytesAndStandaloneMarkers) {
    const Bytes jpeg = {
        0xff, 0xd8,                                // SOI
        0xff, 0xe0, 0x00, 0x04, 'a', 'b',          // APP0
        0xff, 0xff, 0xff, 0xfe, 0x00, 0x03, 'x',   // two fill bytes, COM
        0xff, 0xd0,                                // RST0
        0xff, 0x01,                                // TEM
        0xff, 0xda, 0x00, 0x02,                    // SOS with an empty header
        0x12, 0xff, 0x00, 0xff, 0xe1, 0x00, 0x02,  // scan data, never read
    };
    const auto read = readJpegMarkers(jpeg);
    // Fatal, because std::get on the next line would throw if the variant held an error.
    ASSERT_TRUE(std::holds_alternative<std::vector<JpegSegment>>(read)) << errorOf(read);
    const auto& segments = std::get<std::vector<JpegSegment>>(read);

    // An offset names the FF right before the marker code, so the COM is at 10 although its fill
    // bytes start at 8. The length is the stored field, which counts its own two bytes: "ab" gives
    // 4. Markers without a length field are listed too, with 0, which sets them apart from the
    // SOS, whose length of 2 means an empty payload.
    const struct {
        std::uint8_t marker;
        std::size_t offset, length;
        std::string payload;
    } expected[] = {
        {0xd8, 0, 0, ""}, {0xe0, 2, 4, "ab"}, {0xfe, 10, 3, "x"}, {0xd0, 15, 0, ""}, {0x01, 17, 0, ""}, {0xda, 19, 2, ""},
    };
    // Fatal, because the loop indexes both lists with the same i and would run past the shorter
    // one.
    ASSERT_EQ(segments.size(), std::size(expected));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].marker, expected[i].marker) << i;
        EXPECT_EQ(segments[i].offset, expected[i].offset) << i;
        EXPECT_EQ(segments[i].length, expected[i].length) << i;
        EXPECT_EQ(std::string(segments[i].payload.begin(), segments[i].payload.end()), expected[i].payload) << i;
    }
    // 19 + 2 for the marker + 2 for the length: the position of the first scan byte, 0x12.
    EXPECT_EQ(segments.back().end(), 23u);
}

TEST(JpegMarkers, MalformedHeadersAreErrorsNamingTheFault) {
    // The reported offset is where the unfinished item starts. With three FF bytes after the SOI
    // it is 4, the last of them, as the others count as fill. With half a length field it is 2,
    // the start of that segment. A complete APP0 with nothing behind it gives 6, since a header
    // without an SOS is truncated. Lengths 0 and 1 are refused because the field counts its own
    // two bytes.
    const struct {
        Bytes bytes;
        std::string fault;
    } cases[] = {
        {{}, "does not start with an SOI"},
        {{0xff}, "does not start with an SOI"},
        {{0xff, 0xd9}, "does not start with an SOI"},
        {{0x00, 0xff, 0xd8}, "does not start with an SOI"},
        {{0xff, 0xd8}, "truncated at offset 2"},
        {{0xff, 0xd8, 0xff}, "truncated at offset 2"},
        {{0xff, 0xd8, 0xff, 0xff, 0xff}, "truncated at offset 4"},
        {{0xff, 0xd8, 0xff, 0xe1, 0x00}, "truncated at offset 2"},
        {{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02}, "truncated at offset 6"},
        {{0xff, 0xd8, 0xff, 0xe1, 0x00, 0x01}, "length 1, below 2"},
        {{0xff, 0xd8, 0xff, 0xe1, 0x00, 0x00, 0xff, 0xda}, "length 0, below 2"},
        {{0xff, 0xd8, 0xff, 0xe1, 0x00, 0x10, 'E'}, "segment e1 at offset 2 with the length 16 runs past the end"},
        {{0xff, 0xd8, 0xff, 0xe1, 0xff, 0xff, 0xff, 0xda}, "runs past the end"},
        {{0xff, 0xd8, 0xff, 0xda, 0x00, 0x05, 0x00}, "segment da at offset 2 with the length 5 runs past the end"},
        {{0xff, 0xd8, 0x00, 0xff, 0xda}, "the byte 00 at offset 2 where a marker belongs"},
        {{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02, 0x45, 0xff, 0xda}, "the byte 45 at offset 6"},
        {{0xff, 0xd8, 0xff, 0x00, 0xff, 0xda}, "stuffed FF 00 at offset 2"},
        {{0xff, 0xd8, 0xff, 0xd8, 0xff, 0xda}, "second SOI at offset 2"},
        {{0xff, 0xd8, 0xff, 0xd9, 0xff, 0xda}, "EOI at offset 2"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(errorOf(readJpegMarkers(c.bytes)).find(c.fault), std::string::npos)
            << testing::PrintToString(c.bytes) << " gives " << errorOf(readJpegMarkers(c.bytes));
    }
}

TEST(JpegMarkers, EveryCutOfARealHeaderIsAnErrorAndTheScanIsNeverRead) {
    // FF E1 in a comment's payload is no segment of its own.
    const Bytes jpeg = fixtures::encodedJpeg(true, {{jpeg_marker::kCom, std::string("\xff\xe1\x00\x08Exif\0\0", 10)}});
    const auto whole = readJpegMarkers(jpeg);
    ASSERT_TRUE(std::holds_alternative<std::vector<JpegSegment>>(whole)) << errorOf(whole);
    const auto& segments = std::get<std::vector<JpegSegment>>(whole);
    // SOI, APP0, COM and SOS are the least there can be; the checks below index the second and
    // third without looking again.
    ASSERT_GE(segments.size(), 4u);
    EXPECT_EQ(segments[1].marker, jpeg_marker::kApp0);
    EXPECT_EQ(segments[2].marker, jpeg_marker::kCom);
    EXPECT_EQ(segments.back().marker, jpeg_marker::kSos);
    for (const JpegSegment& segment : segments) EXPECT_NE(segment.marker, jpeg_marker::kApp1);

    const std::size_t scanStart = segments.back().end();
    // Cuts that fall exactly between two segments are among these, and they must fail as well
    // because the SOS has not been reached.
    for (std::size_t size = 0; size < scanStart; ++size) {
        const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_TRUE(std::holds_alternative<JpegError>(readJpegMarkers(cut))) << size;
    }
    // One byte more than the longest failing cut is enough. The reader returns the same number of
    // segments with no scan data and no EOI behind them.
    const Bytes headerOnly(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scanStart));
    const auto header = readJpegMarkers(headerOnly);
    ASSERT_TRUE(std::holds_alternative<std::vector<JpegSegment>>(header)) << errorOf(header);
    EXPECT_EQ(std::get<std::vector<JpegSegment>>(header).size(), segments.size());
}

}  // namespace
}  // namespace pallad::camera
