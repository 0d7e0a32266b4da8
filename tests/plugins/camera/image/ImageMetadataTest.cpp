/*
 * Checks how EXIF metadata is read from a picture, adjusted for a redrawn output, given a GPS fix,
 * described as JSON and written into JPEG or PNG bytes. Source tags come from the exiv2 tool and
 * the results are mostly read back by it too, so the code under test is not judged by its own
 * reader. Data travels as byte vectors between ImageMetadata and the codec, and through files in
 * the temporary directory whenever a tool has to see it. The usual order is read, describeOutput
 * or setGps, then writeInto, with the written picture handed to exiv2Sees. Without exiv2
 * installed, tests that build their input with it fail rather than skip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <sstream>

#include "ImageCodec.h"
#include "ImageMetadata.h"
#include "platform/sim/CapturingLogSink.h"
#include "support/ToolRun.h"

namespace pallad::camera::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using pallad::test::exiv2Modify;
using pallad::test::runTool;
using pallad::test::ToolRun;

// Four bytes a pixel, all 128, so alpha is half transparent as well. The cast to size_t comes
// first so that the product is not computed in int.
Bitmap grey(int width, int height) {
    return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 128)};
}

class ImageMetadataTest : public ::testing::Test {
protected:
    // The running test's name is part of the path, so tests run side by side don't overwrite each
    // other's files. Within one test the same name means the same file.
    std::filesystem::path file(const std::string& name) const {
        return std::filesystem::path(::testing::TempDir()) /
               ("pallad-metadata-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + name);
    }
    static void write(const std::filesystem::path& path, const Bytes& bytes) {
        // The stream is a temporary that is closed at the end of this statement, so a tool started
        // next finds the whole file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A picture whose EXIF the exiv2 tool wrote, the way a camera's would arrive.
    Bytes withExif(const Bytes& picture, const std::vector<std::string>& changes, const std::string& name = "in.jpg") {
        // Calls with the same name reuse one file, which is harmless because the changed picture
        // is returned as bytes.
        const auto path = file(name);
        write(path, picture);
        const ToolRun exiv2 = exiv2Modify(path.string(), changes);
        // ADD_FAILURE and EXPECT rather than ASSERT, because a fatal assertion returns without a
        // value and can't be used in a function that returns bytes.
        if (!exiv2.started) ADD_FAILURE() << "the exiv2 tool is not installed";
        EXPECT_EQ(exiv2.exitCode, 0) << exiv2.output;
        return read(path);
    }
    // What the exiv2 tool reads from our output, by key.
    std::map<std::string, std::string> exiv2Sees(const Bytes& written, const std::string& name = "out.jpg") {
        const auto path = file(name);
        write(path, written);
        // With -Pkv each line is a key, padding and the value. Skipping white space before getline
        // drops the padding but keeps spaces inside the value, as in "33/1 51/1 24480/1000".
        std::istringstream lines(runTool("exiv2", {"-q", "-Pkv", path.string()}).output);
        std::map<std::string, std::string> tags;
        std::string key, value;
        while (lines >> key && std::getline(lines >> std::ws, value)) tags[key] = value;
        return tags;
    }
    // An error is reported with its text and turned into empty bytes, so the caller can go on to
    // its own checks without std::get throwing.
    static Bytes written(const std::variant<Bytes, std::string>& result) {
        if (const auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
        return std::holds_alternative<Bytes>(result) ? std::get<Bytes>(result) : Bytes{};
    }
    // GoogleTest builds a new fixture for each test, so this is encoded anew every time and is
    // const to keep a test from changing its own baseline.
    const Bytes plainJpeg = encodeJpeg(grey(16, 12), 90);
};

TEST_F(ImageMetadataTest, PicturesWithoutMetadataOrOfNoKnownTypeReadAsNothingWithoutALogLine) {
    // Installed before the first read so that no line is missed, and uninstalled at the end so
    // that later tests don't log into it.
    const auto logs = platform::CapturingLogSink::install();
    const Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    for (const Bytes& bytes : {plainJpeg, encodePng(grey(4, 4)), text, Bytes{}}) {
        EXPECT_FALSE(ImageMetadata::read(bytes)) << bytes.size() << " bytes";
        // The message is evaluated only when the check fails, that is when there is a line, so
        // front() is not called on an empty list.
        EXPECT_TRUE(logs->lines().empty()) << bytes.size() << " bytes: " << logs->lines().front();
        // Cleared so that a line caused by one input is not blamed on the next.
        logs->clear();
    }
    // Damaged metadata, unlike none, is said.
    Bytes damaged = withExif(plainJpeg, {"set Exif.Image.Make Pallad"});
    // The length is given because the text holds zero bytes: without it the string would end after
    // "Exif" and the offsets below would be two bytes short.
    const std::string exifHeader("Exif\0\0", 6);
    const auto exif = std::search(damaged.begin(), damaged.end(), exifHeader.begin(), exifHeader.end());
    ASSERT_NE(exif, damaged.end());
    // The TIFF header starts 6 bytes after the match and keeps the offset of IFD0 in its bytes 4
    // to 7. Four bytes of 0xFF give the same huge offset in either byte order, so the test needn't
    // know which one exiv2 chose.
    std::fill(exif + 6 + 4, exif + 6 + 8, 0xFF);  // IFD0 far past the end
    EXPECT_FALSE(ImageMetadata::read(damaged));
    EXPECT_TRUE(logs->contains("Can't read image metadata"));
    platform::CapturingLogSink::uninstall();
}

TEST_F(ImageMetadataTest, OrientationIsOneToEightAndOneWhenAbsentOrInvalid) {
    // 9 and 0 lie just outside the valid range on either side and must read as 1, although the tag
    // itself is present.
    const std::vector<std::pair<std::string, int>> cases{
        {"6", 6}, {"8", 8}, {"2", 2}, {"1", 1}, {"9", 1}, {"0", 1}};
    for (const auto& [stored, expected] : cases) {
        const auto metadata = ImageMetadata::read(withExif(plainJpeg, {"set Exif.Image.Orientation " + stored}));
        ASSERT_TRUE(metadata) << stored;
        EXPECT_EQ(metadata->orientation(), expected) << stored;
    }
    // EXIF without the orientation tag, as opposed to no metadata at all, which the default object
    // below stands for.
    const auto other = ImageMetadata::read(withExif(plainJpeg, {"set Exif.Image.Make Pallad"}));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->orientation(), 1);
    EXPECT_EQ(ImageMetadata().orientation(), 1);
    EXPECT_TRUE(ImageMetadata().empty());
}

TEST_F(ImageMetadataTest, RedrawnOutputIsUprightWithItsOwnSizeAndNoStaleThumbnail) {
    // A camera picture with a thumbnail that shows the old pixels.
    const auto source = file("camera.jpg");
    // Only the width tags are set, not the heights, to tell updating a tag from adding one.
    // Orientation 6 swaps the sides, so the upright output of this 16x12 picture is 12x16.
    write(source, withExif(plainJpeg, {"set Exif.Image.Orientation 6", "set Exif.Image.Make Pallad",
                                       "set Exif.Image.ImageWidth 16", "set Exif.Photo.PixelXDimension 16"}));
    // exiv2 -it takes the thumbnail from a file beside the picture, named after it with
    // "-thumb.jpg" at the end, so these two names must stay in step.
    const auto thumbnail = file("camera-thumb.jpg");
    write(thumbnail, encodeJpeg(grey(4, 3), 50));
    const ToolRun inserted = runTool("exiv2", {"-it", source.string()});
    ASSERT_EQ(inserted.exitCode, 0) << inserted.output;
    // Proves that the thumbnail went in. Otherwise the checks for its absence below would pass for
    // nothing.
    ASSERT_TRUE(exiv2Sees(read(source), "before.jpg").contains("Exif.Thumbnail.Compression"));

    auto metadata = ImageMetadata::read(read(source));
    ASSERT_TRUE(metadata);
    metadata->describeOutput({12, 16}, true);
    auto seen = exiv2Sees(written(metadata->writeInto(encodeJpeg(grey(12, 16), 80))));
    EXPECT_EQ(seen["Exif.Image.Orientation"], "1");
    EXPECT_EQ(seen["Exif.Image.Make"], "Pallad");
    EXPECT_EQ(seen["Exif.Image.ImageWidth"], "12");
    EXPECT_EQ(seen["Exif.Photo.PixelXDimension"], "12");
    // The source had no PixelYDimension, yet the output gets one, while ImageLength stays absent:
    // the two directories follow different rules.
    EXPECT_EQ(seen["Exif.Photo.PixelYDimension"], "16");
    EXPECT_FALSE(seen.contains("Exif.Image.ImageLength")) << "added where it was absent";
    EXPECT_FALSE(seen.contains("Exif.Thumbnail.Compression"));
    EXPECT_FALSE(seen.contains("Exif.Thumbnail.JPEGInterchangeFormat"));

    // Not redrawn upright: the orientation stays what it was.
    auto kept = ImageMetadata::read(read(source));
    // Read from the source again, because describeOutput has already changed the first object.
    kept->describeOutput({16, 12}, false);
    EXPECT_EQ(kept->orientation(), 6);
}

TEST_F(ImageMetadataTest, DirectoriesTheSourceLackedGetTheTagsTheyRequireAndItsOwnStayAsTheyCame) {
    const std::map<std::string, std::string> newIfd0{{"Exif.Image.XResolution", "72/1"},
                                                     {"Exif.Image.YResolution", "72/1"},
                                                     {"Exif.Image.ResolutionUnit", "2"},
                                                     {"Exif.Image.YCbCrPositioning", "1"}};
    // exiv2 prints the bytes of undefined-type tags as decimal numbers, hence numbers here and not
    // text.
    const std::map<std::string, std::string> newExifDirectory{{"Exif.Photo.ExifVersion", "48 50 51 50"},
                                                              {"Exif.Photo.ComponentsConfiguration", "1 2 3 0"},
                                                              {"Exif.Photo.FlashpixVersion", "48 49 48 48"},
                                                              {"Exif.Photo.ColorSpace", "1"}};
    // Takes the map by value, because operator[] adds an empty entry for a missing key and would
    // otherwise leave it in the caller's map.
    const auto expectTags = [](std::map<std::string, std::string> seen, const std::map<std::string, std::string>& tags,
                               bool present) {
        for (const auto& [key, value] : tags) {
            if (present) {
                EXPECT_EQ(seen[key], value) << key;
            } else {
                EXPECT_FALSE(seen.contains(key)) << key;
            }
        }
    };
    // No EXIF at all: a location alone makes all three directories.
    ImageMetadata none;
    none.describeOutput({16, 12}, true);
    // No tag was read here, so whatever appears besides the location was added by describeOutput,
    // setGps or writeInto.
    none.setGps({51.5, -0.12, 11, 1'600'000'000});
    auto seen = exiv2Sees(written(none.writeInto(plainJpeg)), "none.jpg");
    expectTags(seen, newIfd0, true);
    expectTags(seen, newExifDirectory, true);
    EXPECT_EQ(seen["Exif.GPSInfo.GPSVersionID"], "2 3 0 0");

    // IFD0 only: its own resolution stays, the Exif directory is new.
    auto ifd0 = ImageMetadata::read(withExif(plainJpeg, {"set Exif.Image.XResolution 300/1"}, "ifd0.jpg"));
    ASSERT_TRUE(ifd0);
    ifd0->describeOutput({16, 12}, true);
    seen = exiv2Sees(written(ifd0->writeInto(plainJpeg)), "ifd0-out.jpg");
    EXPECT_EQ(seen["Exif.Image.XResolution"], "300/1");
    // A directory the source had is not completed: even with a resolution present, the missing
    // unit is not filled in.
    EXPECT_FALSE(seen.contains("Exif.Image.ResolutionUnit"));
    expectTags(seen, newExifDirectory, true);

    // An Exif directory of the source's own is written as it came, however incomplete.
    auto exif = ImageMetadata::read(
        withExif(plainJpeg, {"set Exif.Photo.DateTimeOriginal 2024:05:01 10:00:00"}, "exif.jpg"));
    ASSERT_TRUE(exif);
    exif->describeOutput({16, 12}, true);
    seen = exiv2Sees(written(exif->writeInto(plainJpeg)), "exif-out.jpg");
    expectTags(seen, newExifDirectory, false);
    EXPECT_EQ(seen["Exif.Photo.DateTimeOriginal"], "2024:05:01 10:00:00");

    // A PNG has no YCbCr samples to describe.
    seen = exiv2Sees(written(none.writeInto(encodePng(grey(16, 12)))), "none.png");
    EXPECT_EQ(seen["Exif.Photo.ExifVersion"], "48 50 51 50");
    EXPECT_FALSE(seen.contains("Exif.Photo.ComponentsConfiguration"));
    EXPECT_FALSE(seen.contains("Exif.Image.YCbCrPositioning"));
}

TEST_F(ImageMetadataTest, GpsTagsAreWrittenAsSexagesimalRationalsWithReferencesAndUtcTime) {
    struct Case {
        GpsFix fix;
        std::map<std::string, std::string> present;
        std::vector<std::string> absent;
    };
    // -33.8568 becomes S and 33 degrees; 0.8568 * 60 = 51.408 gives 51 minutes, and 0.408 * 60 =
    // 24.48 gives 24480/1000 seconds. The sign goes into the reference, and the altitude of -10.5
    // likewise becomes reference 1 with 10500/1000. In the second case 10.9999999 has 59.99964
    // seconds, which round to 60.000 and carry through the minutes to 11 degrees. Its time of 0 is
    // a real time, not a missing one.
    const std::vector<Case> cases{
        {{-33.8568, 151.2153, -10.5, 1'700'000'000.25},
         {{"Exif.GPSInfo.GPSLatitudeRef", "S"},
          {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 24480/1000"},
          {"Exif.GPSInfo.GPSLongitudeRef", "E"},
          {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 55080/1000"},
          {"Exif.GPSInfo.GPSAltitudeRef", "1"},
          {"Exif.GPSInfo.GPSAltitude", "10500/1000"},
          {"Exif.GPSInfo.GPSTimeStamp", "22/1 13/1 20250000/1000000"},
          {"Exif.GPSInfo.GPSDateStamp", "2023:11:14"}},
         {}},
        // A second's fraction that rounds up carries into the minutes, never to 60.
        {{10.9999999, -0.5, std::nullopt, 0},
         {{"Exif.GPSInfo.GPSLatitude", "11/1 0/1 0/1000"},
          {"Exif.GPSInfo.GPSLongitudeRef", "W"},
          {"Exif.GPSInfo.GPSLongitude", "0/1 30/1 0/1000"},
          {"Exif.GPSInfo.GPSDateStamp", "1970:01:01"}},
         {"Exif.GPSInfo.GPSAltitude", "Exif.GPSInfo.GPSAltitudeRef"}},
        // Parts that are not finite or out of range are left out, the rest written.
        {{std::nan(""), 181, std::numeric_limits<double>::infinity(), -5},
         {},
         {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSAltitude",
          "Exif.GPSInfo.GPSTimeStamp", "Exif.GPSInfo.GPSDateStamp"}},
    };
    for (const auto& [fix, present, absent] : cases) {
        ImageMetadata metadata;
        metadata.setGps(fix);
        // Metadata of its own is replaced, never merged with an older fix.
        auto old = ImageMetadata::read(withExif(plainJpeg, {"set Exif.GPSInfo.GPSAltitude 99/1",
                                                            "set Exif.GPSInfo.GPSLatitude 1/1 2/1 3/1"}));
        ASSERT_TRUE(old);
        old->setGps(fix);
        // Each fix is written from empty metadata and from metadata with an older location. A fix
        // without altitude must therefore make the old 99/1 disappear.
        for (const ImageMetadata* each : {&metadata, &*old}) {
            auto seen = exiv2Sees(written(each->writeInto(plainJpeg)));
            for (const auto& [key, value] : present) EXPECT_EQ(seen[key], value) << key;
            for (const auto& key : absent) EXPECT_FALSE(seen.contains(key)) << key << " = " << seen[key];
        }
    }
}

TEST_F(ImageMetadataTest, DescriptionGroupsTagsAsNumbersAndTextsWithoutDirectoryPointers) {
    std::string longBinary;
    // Each value brings its own leading space, which also separates the list from the type name
    // Undefined in the exiv2 command.
    for (int i = 0; i < 100; ++i) longBinary += " 7";
    auto metadata = ImageMetadata::read(
        withExif(plainJpeg, {"set Exif.Image.Orientation 6", "set Exif.Image.Make Pallad",
                             "set Exif.Photo.ExposureTime 1/250", "set Exif.Photo.FNumber 28/10",
                             "set Exif.Photo.MakerNote Undefined" + longBinary,
                             "set Exif.GPSInfo.GPSLatitude 23/1 30/1 0/1000"}));
    ASSERT_TRUE(metadata);
    const Json described = metadata->describe();
    EXPECT_EQ(described["{TIFF}"]["Orientation"], 6);
    EXPECT_EQ(described["{TIFF}"]["Make"], "Pallad");
    // A single rational becomes a number, 1/250 = 0.004, whereas the three rationals of the
    // latitude below stay one text.
    EXPECT_DOUBLE_EQ(described["{Exif}"]["ExposureTime"].get<double>(), 0.004);
    EXPECT_DOUBLE_EQ(described["{Exif}"]["FNumber"].get<double>(), 2.8);
    EXPECT_EQ(described["{GPS}"]["GPSLatitude"], "23/1 30/1 0/1000");
    EXPECT_FALSE(described["{TIFF}"].contains("ExifTag"));
    EXPECT_FALSE(described["{TIFF}"].contains("GPSTag"));
    EXPECT_FALSE(described["{Exif}"].contains("MakerNote"));

    const Json plain = ImageMetadata::read(withExif(plainJpeg, {"set Exif.Image.Make Pallad"}, "plain.jpg"))->describe();
    // Comparing the whole document also shows that groups without tags are left out, not written
    // empty.
    EXPECT_EQ(plain, Json::parse(R"({"{TIFF}": {"Make": "Pallad"}})"));

    // Text that is not UTF-8 is described with replacement characters.
    Bytes latin1 = withExif(plainJpeg, {"set Exif.Image.Make Pallad"}, "latin1.jpg");
    const std::string make = "Pallad";
    // Replaces the first "a" of the stored text in place, so the length and the offsets of the
    // EXIF stay valid. 0xE1 opens a three-byte UTF-8 sequence that the following "l" can't
    // continue.
    std::search(latin1.begin(), latin1.end(), make.begin(), make.end())[1] = 0xE1;
    const Json fromLatin1 = ImageMetadata::read(latin1)->describe();
    EXPECT_EQ(fromLatin1["{TIFF}"]["Make"], "P\xEF\xBF\xBDllad");
    EXPECT_NO_THROW(static_cast<void>(fromLatin1.dump()));
}

TEST_F(ImageMetadataTest, WritesIntoPngAndRefusesBytesOfNoPicture) {
    ImageMetadata metadata;
    // 86400 seconds is exactly one day after the epoch, so the date must be the second of January.
    metadata.setGps({48.5, 2.25, 35, 86400});
    const Bytes png = written(metadata.writeInto(encodePng(grey(5, 5))));
    auto seen = exiv2Sees(png, "out.png");
    EXPECT_EQ(seen["Exif.GPSInfo.GPSLatitudeRef"], "N");
    EXPECT_EQ(seen["Exif.GPSInfo.GPSDateStamp"], "1970:01:02");
    // Fatal, because std::get on the next line would throw if decoding had returned anything else.
    // It shows that the picture still decodes after the metadata went in.
    ASSERT_TRUE(std::holds_alternative<Decoded>(decodeImage(png)));
    EXPECT_EQ(std::get<Decoded>(decodeImage(png)).fullSize, (PixelSize{5, 5}));

    // Just the signature of a type that writeInto doesn't support. Both this and empty input must
    // give an error text, not bytes.
    const Bytes text{'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_TRUE(std::holds_alternative<std::string>(metadata.writeInto(text)));
    EXPECT_TRUE(std::holds_alternative<std::string>(metadata.writeInto({})));
}

TEST_F(ImageMetadataTest, WrittenJpegPassesAnIndependentValidator) {
    auto metadata = ImageMetadata::read(withExif(plainJpeg, {"set Exif.Image.Orientation 3", "set Exif.Image.Make Pallad"}));
    ASSERT_TRUE(metadata);
    metadata->describeOutput({16, 12}, true);
    metadata->setGps({51.5, -0.12, 11, 1'600'000'000});
    const auto path = file("validated.jpg");
    write(path, written(metadata->writeInto(plainJpeg)));
    const ToolRun jpeginfo = runTool("jpeginfo", {"-c", path.string()});
    // jpeginfo is optional and its absence goes unnoticed, but a missing exiftool skips the test.
    // The skip comes second so that a failure found by jpeginfo still counts.
    if (jpeginfo.started) EXPECT_EQ(jpeginfo.exitCode, 0) << jpeginfo.output;
    const ToolRun exiftool = runTool("exiftool", {"-validate", "-warning", "-a", path.string()});
    if (!exiftool.started) GTEST_SKIP() << "exiftool is not installed";
    EXPECT_EQ(exiftool.exitCode, 0) << exiftool.output;
    // Guards against an exit code of 0 from a run that validated nothing.
    EXPECT_NE(exiftool.output.find("Validate"), std::string::npos) << exiftool.output;
}

}  // namespace
}  // namespace pallad::camera::test
