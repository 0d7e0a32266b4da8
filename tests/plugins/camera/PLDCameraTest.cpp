/*
 * Runs the camera plugin against a simulated platform and inspects what comes out, down to pixels
 * and metadata. A test queues what the picker will return, sends takePicture, and reads the file
 * or message that answers it. Files land under a temporary data home. Refusals, cancelling,
 * location waits and failing input are covered as well, mostly to show that a request still gets
 * its answer. Fixtures and results pass through the external tools exiv2 and exiftool, so that the
 * metadata is not judged by the plugin's own code alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "ImageCodec.h"
#include "ImageMetadata.h"
#include "PLDCamera.h"
#include "PLDPictureOptions.h"
#include "base/Base64.h"
#include "base/Files.h"
#include "base/URL.h"
#include "core/PLDAppDataHome.h"
#include "platform/sim/CapturingLogSink.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"
#include "support/ToolRun.h"

namespace pallad::test {
namespace {

using camera::Bitmap;
using platform::AccessStatus;
using platform::MediaSource;
using platform::PickedMedia;

// A picture whose stored top half is red and bottom half blue, so that its
// orientation can be read off its pixels.
Bitmap halves(int width, int height) {
    // Four bytes a pixel, row after row. The cast comes first so that the product is computed in
    // size_t and not in int.
    Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* pixel = &bitmap.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // With an odd height the middle row is blue: for 5 rows, 5 / 2 is 2, so rows 0 and 1
            // are red.
            const bool top = y < height / 2;
            pixel[0] = top ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = top ? 0 : 255;
            pixel[3] = 255;
        }
    }
    return bitmap;
}

bool isRed(const Bitmap& bitmap, int x, int y) {
    const auto* pixel = &bitmap.rgba[(static_cast<std::size_t>(y) * bitmap.width + x) * 4];
    // The limits leave room for the colour shift of JPEG compression and scaling, so sample points
    // should stay clear of the border between the halves.
    return pixel[0] > 200 && pixel[2] < 60;
}

class CameraTest : public ::testing::Test {
protected:
    // The data home is process-wide. It is set after the members are built, so home exists by now,
    // but the harness was created without it.
    CameraTest() { PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path())); }
    // Runs before the members are destroyed, so the data home is unset while its folder object is
    // still there.
    ~CameraTest() override { PLDAppDataHome::setCurrent(std::nullopt); }

    // The picture as a JPEG with these EXIF changes made by the exiv2 tool
    // (an independent writer), e.g. "set Exif.Image.Orientation 6".
    std::vector<std::uint8_t> jpeg(const Bitmap& bitmap, const std::vector<std::string>& exif = {}) {
        auto bytes = camera::encodeJpeg(bitmap, 95);
        // Without changes the encoder's own bytes are returned and exiv2 is not run, which makes
        // this the picture with no EXIF added.
        if (exif.empty()) return bytes;
        const auto file = home.path() / "fixture.jpg";
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before exiv2 opens it. The name is reused, and a later call overwrites it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const ToolRun exiv2 = exiv2Modify(file.string(), exif);
        EXPECT_EQ(exiv2.exitCode, 0) << exiv2.output;
        const auto content = readFile(file);
        return {content->begin(), content->end()};
    }

    // takePicture with the arguments by position (12 of them, defaults null).
    std::vector<PLDPluginResult> takePicture(std::map<int, Json> given) {
        Json arguments = Json::array();
        // Positions that are not given are sent as null, so the plugin has to apply its own
        // defaults. The tests use 1 for the destination, 2 for the source, 3 and 4 for the
        // bounding size, 5 for the encoding and 6 for the media kind.
        for (int i = 0; i < 12; ++i) arguments.push_back(given.count(i) ? given[i] : Json(nullptr));
        return harness.call("takePicture", arguments);
    }
    PickedMedia picture(std::vector<std::uint8_t> bytes) { return {PickedMedia::Kind::Picture, std::move(bytes), {}, {}}; }

    // Gives the text only for exactly one result with a string message. Anything else becomes a
    // text such as "(0 results)", so a comparison fails with a readable reason instead of reading
    // past an empty list.
    static std::string message(const std::vector<PLDPluginResult>& results) {
        return results.size() == 1 && results[0].message() && results[0].message()->is_string()
                   ? results[0].message()->get<std::string>()
                   : "(" + std::to_string(results.size()) + " results)";
    }
    // The file a file URL answer names.
    static std::filesystem::path answeredFile(const std::vector<PLDPluginResult>& results) {
        // An answer that does not parse as a URL gives an empty path, which the callers' checks
        // for an existing file then reject.
        auto url = URL::parse(message(results));
        return url ? std::filesystem::path(url->path()) : std::filesystem::path();
    }
    static Bitmap decode(const std::filesystem::path& file) {
        const auto content = readFile(file).value_or("");
        auto decoded = camera::decodeImage(std::vector<std::uint8_t>(content.begin(), content.end()));
        // Throws when decodeImage returned an error text, so a broken output file fails the test
        // instead of yielding an empty bitmap.
        return std::get<camera::Decoded>(decoded).bitmap;
    }
    static Json metadataOf(const std::filesystem::path& file) {
        const auto content = readFile(file).value_or("");
        auto metadata = camera::ImageMetadata::read(std::vector<std::uint8_t>(content.begin(), content.end()));
        // Null stands for no readable metadata; contains() on it is false for every key.
        return metadata ? metadata->describe() : Json();
    }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    TempDir home;
    platform::SimPlatform sim;
    // A reference into sim, so it must stay declared after it. Tests fill the queue of answers and
    // read the recorded requests through it.
    platform::SimMediaCapture& capture = sim.mediaCapture();
    PluginHarness<PLDCamera> harness{sim};
};

TEST(PictureOptions, ArgumentsTakeTheirDefaultsAndLimits) {
    const auto options = [](Json arguments) {
        return PLDPictureOptions::fromCommand(*PLDInvokedUrlCommand::withArguments(arguments, "c", "Camera", "takePicture"));
    };
    // An empty argument list has to give the same kind of usable options as a full one: quality
    // 50, the camera as source and no scaling.
    const auto defaults = options(Json::array());
    EXPECT_EQ(defaults.quality, 50);
    EXPECT_EQ(defaults.destinationType, 1u);
    EXPECT_EQ(defaults.sourceType, MediaSource::Camera);
    EXPECT_FALSE(defaults.scales());
    // Both sides or none.
    EXPECT_FALSE(options(Json::array({50, 1, 1, 800, nullptr})).scales());
    EXPECT_TRUE(options(Json::array({50, 1, 1, 800, 600})).scales());
    // Numbers are limited to 0 through 100 and fractions are kept, while text and null fall back
    // to the default of 50 rather than to 0.
    const struct {
        Json quality;
        double expected;
    } qualities[] = {{150, 100}, {-5, 0}, {"high", 50}, {nullptr, 50}, {72.5, 72.5}};
    for (const auto& q : qualities) EXPECT_EQ(options(Json::array({q.quality})).quality, q.expected) << q.quality;
    // The flags arrive as the number 1 and the text "true", not as JSON booleans, and must count
    // as set all the same.
    EXPECT_TRUE(options(Json::array({50, 1, 1, nullptr, nullptr, 0, 0, 1, "true", false})).allowsEditing);
    EXPECT_TRUE(options(Json::array({50, 1, 1, nullptr, nullptr, 0, 0, 1, "true", false})).correctOrientation);
}

TEST(PictureOptions, FullQualityOnlyForAnUnchangedPictureAskedAtFullOrNotFromTheCamera) {
    // A library picture that is not changed is written at 100 although 50 was asked. As soon as it
    // is changed, or comes from the camera, the asked quality applies.
    const struct {
        MediaSource source;
        double quality;
        bool changed;
        int expected;
    } cases[] = {
        {MediaSource::Camera, 100, false, 100}, {MediaSource::Camera, 99, false, 99},
        {MediaSource::PhotoLibrary, 50, false, 100}, {MediaSource::PhotoLibrary, 50, true, 50},
        {MediaSource::Camera, 100, true, 100},
    };
    for (const auto& c : cases) {
        PLDPictureOptions options;
        options.sourceType = c.source;
        options.quality = c.quality;
        // Correcting the orientation stands in here for the changes that count as altering the
        // picture.
        options.correctOrientation = c.changed;
        EXPECT_EQ(options.jpegQuality(), c.expected) << static_cast<int>(c.source) << " " << c.quality;
    }
}

TEST_F(CameraTest, ASourceThatIsNotThereAnswersNoCameraAvailable) {
    capture.availableSources = {MediaSource::PhotoLibrary};
    // Source 1 is the camera, which was just taken away. Source 7 further down is no known source
    // at all and must be refused in the same words.
    EXPECT_EQ(message(takePicture({{2, 1}})), "No camera available");
    EXPECT_TRUE(logs->contains("Camera.getPicture: source type 1 not available."));
    EXPECT_EQ(message(takePicture({{2, 7}})), "No camera available");
    // Both refusals must also release the operation, not only answer.
    EXPECT_FALSE(harness.plugin->hasPendingOperation());
}

TEST_F(CameraTest, ALibraryPictureComesUprightScaledAndWithItsMetadataUpdated) {
    // Orientation 6 means the stored picture has to be turned a quarter clockwise to stand
    // upright, so its 400 by 300 pixels show as 300 by 400.
    capture.answers.push_back(picture(jpeg(halves(400, 300), {"set Exif.Image.Orientation 6", "set Exif.Image.Make Pallad"})));
    const auto results = takePicture({{2, 0}, {3, 100}, {4, 100}});
    const auto file = answeredFile(results);
    ASSERT_TRUE(std::filesystem::exists(file)) << message(results);
    EXPECT_EQ(file.parent_path(), home.path() / "tmp");
    EXPECT_TRUE(file.filename().string().starts_with("pld_photo_"));
    EXPECT_EQ(file.extension(), ".jpg");
    // Shown 300 × 400, fitted into 100 × 100: 75 × 100, the stored top (red) on the right.
    const auto output = decode(file);
    EXPECT_EQ(output.width, 75);
    EXPECT_EQ(output.height, 100);
    // The colours meet near x = 37 in the 75 pixel wide result, so 70 and 5 are well inside the
    // two halves.
    EXPECT_TRUE(isRed(output, 70, 50));
    EXPECT_FALSE(isRed(output, 5, 50));
    const Json metadata = metadataOf(file);
    EXPECT_EQ(metadata["{TIFF}"]["Make"], "Pallad") << metadata.dump();
    // The pixels are already turned, so the tag must be 1 or absent. A 6 left behind would make a
    // viewer turn the picture a second time.
    EXPECT_EQ(metadata["{TIFF}"].value("Orientation", Json(1)), 1) << metadata.dump();
    EXPECT_EQ(capture.requests.at(0).source, MediaSource::PhotoLibrary);
}

TEST_F(CameraTest, PicturesOfTheSameSecondGetFilesOfTheirOwn) {
    for (int i = 0; i < 3; ++i) capture.answers.push_back(picture(jpeg(halves(8, 8))));
    // A set merges equal paths, so a size of 3 proves three different names, even when the
    // pictures are taken within one second.
    std::set<std::filesystem::path> files;
    for (int i = 0; i < 3; ++i) files.insert(answeredFile(takePicture({})));
    EXPECT_EQ(files.size(), 3u);
    for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(CameraTest, NothingOfOnePictureLandsInTheNextAndEveryRequestIsAnswered) {
    // The first picture has a Make and the second has none, so a Make in the second file could
    // only be left over from the first.
    capture.answers.push_back(picture(jpeg(halves(8, 8), {"set Exif.Image.Make Pallad"})));
    capture.answers.push_back(picture(jpeg(halves(8, 8))));
    EXPECT_EQ(metadataOf(answeredFile(takePicture({{2, 0}})))["{TIFF}"]["Make"], "Pallad");
    const Json next = metadataOf(answeredFile(takePicture({{2, 0}})));
    // The {TIFF} group itself may be there, as the plugin can write tags of its own; only the Make
    // must be missing.
    EXPECT_FALSE(next.contains("{TIFF}") && next["{TIFF}"].contains("Make")) << next.dump();

    // An encoding nobody knows, and bytes that are no picture, still get their answer.
    capture.answers.push_back(picture(jpeg(halves(8, 8))));
    // The picture is good and only the encoding number is unknown, so the failure arises when the
    // output is made.
    const auto unknown = takePicture({{2, 0}, {5, 7}});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].status(), PLDCommandStatus_ERROR);
    // Four letters that carry no picture signature. This failure comes from the input, and it too
    // must give exactly one error.
    capture.answers.push_back(picture({'n', 'o', 'p', 'e'}));
    const auto damaged = takePicture({{2, 0}});
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].status(), PLDCommandStatus_ERROR);
    EXPECT_FALSE(harness.plugin->hasPendingOperation());
}

TEST_F(CameraTest, ADataURLCarriesTheEncodedPicture) {
    capture.answers.push_back(picture(jpeg(halves(8, 6))));
    // Destination 0 asks for the picture inside the answer, and encoding 1 for PNG although the
    // source is a JPEG.
    const std::string url = message(takePicture({{1, 0}, {5, 1}}));
    ASSERT_TRUE(url.starts_with("data:image/png;base64,")) << url.substr(0, 40);
    const auto bytes = base64Decode(url.substr(std::string("data:image/png;base64,").size()));
    ASSERT_TRUE(bytes);
    // Looks at the decoded bytes, so a JPEG sent under a PNG label would be noticed.
    EXPECT_EQ(camera::sniffImageType(*bytes), camera::ImageType::Png);
}

TEST_F(CameraTest, RefusedAccessShowsTheDialogAndAnswersNoAccess) {
    capture.cameraStatus = AccessStatus::Denied;
    harness.plugin->setHasPendingOperation(false);
    auto command = PLDInvokedUrlCommand::withArguments(Json::array(), "cam", "Camera", "takePicture");
    // Sent under a callback id of its own, because the dialog has to be answered between the
    // command and its result.
    harness.plugin->invokeAction("takePicture", *command);
    sim.runUntilIdle();
    ASSERT_TRUE(sim.alerts().hasPending());
    EXPECT_EQ(sim.alerts().current().message,
              "Access to the camera has been prohibited; please enable it in the Settings app to continue.");
    ASSERT_EQ(sim.alerts().current().buttons.size(), 2u);
    EXPECT_EQ(sim.alerts().current().buttons[1].label, "Settings");
    sim.alerts().answer(1);
    sim.runUntilIdle();
    // Button 1 is the Settings button. Choosing it opens the settings, and the request is still
    // answered as refused.
    EXPECT_EQ(capture.settingsOpened, 1);
    EXPECT_EQ(message(harness.delegate->resultsFor("cam")), "has no access to camera");

    // The library asks only while undecided; a denied library is refused at once.
    capture.libraryStatus = AccessStatus::NotDetermined;
    capture.libraryAnswer = AccessStatus::Denied;
    harness.call("takePicture", Json::array({50, 1, 0}));
    // The status was undecided, so the system was asked once and said no.
    EXPECT_EQ(capture.libraryAccessRequests, 1);
    // The notice has to be dismissed before the next command, since a refusal while one is up
    // waits for it and shows none of its own.
    sim.alerts().answer(0);
    harness.call("takePicture", Json::array({50, 1, 0}));
    // Still 1: the second command went to the notice without asking the system again.
    EXPECT_EQ(capture.libraryAccessRequests, 1);
    EXPECT_EQ(sim.alerts().current().message,
              "Access to the camera roll has been prohibited; please enable it in the Settings to continue.");
    sim.alerts().answer(0);
}

// However often the page asks while the notice is up, the user sees one,
// and every request is answered when it is dismissed.
TEST_F(CameraTest, RefusalsWhileTheNoticeIsUpWaitForIt) {
    capture.cameraStatus = AccessStatus::Denied;
    constexpr int kRequests = 200;
    for (int i = 0; i < kRequests; ++i) {
        auto command = PLDInvokedUrlCommand::withArguments(Json::array(), "cam" + std::to_string(i), "Camera",
                                                           "takePicture");
        harness.plugin->invokeAction("takePicture", *command);
    }
    sim.runUntilIdle();
    // All 200 refusals share one alert, and until it is answered not even the first request has a
    // result.
    ASSERT_EQ(sim.alerts().pendingCount(), 1u);
    EXPECT_TRUE(harness.delegate->resultsFor("cam0").empty());
    sim.alerts().answer(1);
    sim.runUntilIdle();
    // One tap opens the settings once, not once for each waiting request.
    EXPECT_EQ(capture.settingsOpened, 1);
    for (int i = 0; i < kRequests; ++i) {
        // Each callback id must have exactly one result, since message() gives a different text
        // for none or for several.
        EXPECT_EQ(message(harness.delegate->resultsFor("cam" + std::to_string(i))), "has no access to camera") << i;
    }
    EXPECT_FALSE(sim.alerts().hasPending());
}

TEST_F(CameraTest, CancellingOrReplacingThePickerAnswersNoImageSelected) {
    // An empty entry in the queue plays the user who closes the picker without choosing.
    capture.answers.push_back(std::nullopt);
    EXPECT_EQ(message(takePicture({{2, 0}})), "No Image Selected");
    // A second request while the picker is up: the first is answered, not lost.
    auto first = PLDInvokedUrlCommand::withArguments(Json::array({50, 1, 0}), "first", "Camera", "takePicture");
    harness.plugin->invokeAction("takePicture", *first);
    // Nothing is queued, so the picker stays open and the first request stays unanswered.
    sim.runUntilIdle();
    ASSERT_TRUE(capture.pickerShown());
    // Queued only after the first picker is up, so that the picture goes to the second request.
    capture.answers.push_back(picture(jpeg(halves(4, 4))));
    const auto second = takePicture({{2, 0}});
    EXPECT_EQ(message(harness.delegate->resultsFor("first")), "No Image Selected");
    EXPECT_TRUE(std::filesystem::exists(answeredFile(second)));
}

TEST_F(CameraTest, AGeotaggedCameraPictureWaitsForTheLocationAndCarriesIt) {
    // The location is only looked for when this preference is on.
    harness.delegate->preferences["camerausesgeolocation"] = "true";
    // Negative values on purpose: EXIF stores a coordinate without its sign and puts the side in a
    // reference tag, so south, west and below sea level must come out as S, W and 1.
    sim.location().fix = platform::LocationFix{-23.5, -46.6, -5.0, 1700000000};
    capture.answers.push_back(picture(jpeg(halves(8, 8))));
    const auto file = answeredFile(takePicture({}));
    ASSERT_TRUE(std::filesystem::exists(file));
    // Comparing the whole list also proves that the location was asked for just once, with the
    // plugin's own time limit.
    EXPECT_EQ(sim.location().timeouts, std::vector<double>{PLDCamera::kLocationTimeoutSeconds});
    const Json gps = metadataOf(file)["{GPS}"];
    EXPECT_EQ(gps["GPSLatitudeRef"], "S") << gps.dump();
    EXPECT_EQ(gps["GPSLongitudeRef"], "W");
    EXPECT_EQ(gps["GPSAltitudeRef"], 1);

    // No fix: answered all the same, without GPS.
    sim.location().fix.reset();
    capture.answers.push_back(picture(jpeg(halves(8, 8))));
    const auto plain = answeredFile(takePicture({}));
    ASSERT_TRUE(std::filesystem::exists(plain));
    EXPECT_FALSE(metadataOf(plain).contains("{GPS}"));

    // Until the fix comes, nothing is answered.
    sim.location().hold = true;
    capture.answers.push_back(picture(jpeg(halves(8, 8))));
    // The picture is already taken, but its answer has to wait while the location is held back.
    EXPECT_TRUE(takePicture({}).empty());
    // The fix is still empty from the step above, so the wait ends without a location, and the
    // request must be answered nonetheless.
    sim.location().deliver();
    sim.runUntilIdle();
    // The id belongs to the third takePicture of this test; adding a call further up would change
    // the number.
    EXPECT_EQ(harness.delegate->resultsFor("PLDCamera3").size(), 1u);
}

TEST_F(CameraTest, ABoundThatLeavesNoWholePixelKeepsTheUnscaledPicture) {
    // 1 × 1 on a 3 : 2 picture fits as 1 × 0.67, which truncates to no pixel.
    capture.answers.push_back(picture(jpeg(halves(30, 20))));
    const auto unscaled = answeredFile(takePicture({{2, 0}, {3, 1}, {4, 1}}));
    ASSERT_TRUE(std::filesystem::exists(unscaled));
    const auto output = decode(unscaled);
    EXPECT_EQ(output.width, 30);
    EXPECT_EQ(output.height, 20);
    EXPECT_TRUE(logs->contains("could not scale image"));
}

// What exiftool's validation warns of in a file, one text a warning.
std::set<std::string> validationWarnings(const std::filesystem::path& file) {
    // The option -a lets repeated tags through, so that several warnings are all printed and not
    // just one of them.
    const ToolRun exiftool = runTool("exiftool", {"-validate", "-warning", "-a", file.string()});
    if (!exiftool.started) ADD_FAILURE() << "exiftool is not installed";
    std::set<std::string> warnings;
    std::istringstream lines(exiftool.output);
    for (std::string line; std::getline(lines, line);) {
        // The text of a warning starts after the first colon and space. Cutting the label off
        // makes the texts of two files comparable.
        const auto colon = line.find(": ");
        if (line.starts_with("Warning") && colon != std::string::npos) warnings.insert(line.substr(colon + 2));
    }
    return warnings;
}

TEST_F(CameraTest, TheMetadataWrittenAddsNoValidationWarningToThePicture) {
    // A source with nothing to complain about, so a warning on its output must come from what the
    // plugin wrote. PixelXDimension and PixelYDimension match the 64 by 48 picture made below and
    // have to change together with it.
    const std::vector<std::string> complete = {
        "set Exif.Image.Make Pallad",
        "set Exif.Image.XResolution 72/1",
        "set Exif.Image.YResolution 72/1",
        "set Exif.Image.ResolutionUnit 2",
        "set Exif.Image.YCbCrPositioning 1",
        "set Exif.Photo.ExifVersion 48 50 51 50",
        "set Exif.Photo.ComponentsConfiguration 1 2 3 0",
        "set Exif.Photo.FlashpixVersion 48 49 48 48",
        "set Exif.Photo.ColorSpace 1",
        "set Exif.Photo.PixelXDimension 64",
        "set Exif.Photo.PixelYDimension 48",
        "set Exif.Photo.DateTimeOriginal 2024:05:01 10:00:00",
        "set Exif.GPSInfo.GPSVersionID 2 3 0 0",
        "set Exif.GPSInfo.GPSLatitudeRef N",
        "set Exif.GPSInfo.GPSLatitude 51/1 30/1 0/1",
    };
    // From no metadata to complete metadata, because tags added to a partly filled directory can
    // make it inconsistent in ways an empty or full one would not show.
    const struct {
        const char* name;
        std::vector<std::string> exif;
    } sources[] = {
        {"no EXIF", {}},
        {"IFD0 only", {"set Exif.Image.Make Pallad", "set Exif.Image.Orientation 6"}},
        {"an incomplete Exif directory",
         {"set Exif.Image.Make Pallad", "set Exif.Photo.DateTimeOriginal 2024:05:01 10:00:00"}},
        {"complete EXIF", complete},
    };
    harness.delegate->preferences["camerausesgeolocation"] = "true";
    sim.location().fix = platform::LocationFix{-23.5, -46.6, -5.0, 1700000000};
    for (const auto& source : sources) {
        const auto bytes = jpeg(halves(64, 48), source.exif);
        const auto original = home.path() / "source.jpg";
        std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // What the source already provokes is allowed in the output; only texts that are new count
        // against the plugin.
        const auto before = validationWarnings(original);
        // The complete source is one exiftool finds nothing wrong with.
        if (source.exif == complete) EXPECT_TRUE(before.empty()) << *before.begin();
        // Picked and scaled, and taken with a location.
        for (const bool picked : {true, false}) {
            SCOPED_TRACE(std::string(source.name) + (picked ? ", picked" : ", geotagged"));
            // Each request uses up one queued answer, so the picture is queued again for both
            // runs.
            capture.answers.push_back(picture(bytes));
            // The picked run scales 64 by 48 into 32 by 32, which gives 32 by 24, so the recorded
            // size has to follow. The other run takes the camera's path with the location.
            const auto file = picked ? answeredFile(takePicture({{2, 0}, {3, 32}, {4, 32}}))
                                     : answeredFile(takePicture({}));
            ASSERT_TRUE(std::filesystem::exists(file));
            for (const auto& warning : validationWarnings(file)) {
                EXPECT_TRUE(before.count(warning)) << "new warning: " << warning;
            }
        }
    }
}

TEST_F(CameraTest, AVideoIsCopiedIntoTheTemporaryFolderOrAnswersTheFailure) {
    const auto video = home.path() / "clip.mov";
    // The content is no video on purpose: the file is copied byte for byte and must not be
    // decoded.
    std::ofstream(video) << "not really a movie";
    // A video comes as a path to a file, with the byte list left empty.
    capture.answers.push_back(PickedMedia{PickedMedia::Kind::Video, {}, {}, video});
    const auto copied = answeredFile(takePicture({{2, 0}, {6, 1}}));
    EXPECT_EQ(copied.extension(), ".mov");
    EXPECT_TRUE(copied.filename().string().starts_with("pld_photo_"));
    EXPECT_EQ(readFile(copied), "not really a movie");
    EXPECT_EQ(capture.requests.back().kinds, platform::MediaKinds::Videos);

    // The path names a file that was never created, so the copy itself fails, and this must be
    // reported as an input and output error.
    capture.answers.push_back(PickedMedia{PickedMedia::Kind::Video, {}, {}, home.path() / "gone.mov"});
    const auto failed = takePicture({{2, 0}, {6, 1}});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].status(), PLDCommandStatus_IO_EXCEPTION);
}

TEST_F(CameraTest, CleanupDeletesOnlyTheCameraFiles) {
    const auto tmp = home.path() / "tmp";
    std::ofstream(tmp / "pld_photo_1.jpg") << "x";
    // A folder with a file in it, since deleting it takes more than removing a single entry.
    std::filesystem::create_directories(tmp / "pld_photo_dir");
    std::ofstream(tmp / "pld_photo_dir" / "inner.jpg") << "x";
    std::ofstream(tmp / "keep.jpg") << "x";
    const auto results = harness.call("cleanup");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status(), PLDCommandStatus_OK);
    EXPECT_FALSE(std::filesystem::exists(tmp / "pld_photo_1.jpg"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "pld_photo_dir"));
    // The name decides: without the pld_photo_ prefix a file in the same folder has to survive.
    EXPECT_TRUE(std::filesystem::exists(tmp / "keep.jpg"));
    // A second run finds nothing to delete, and that is a success too.
    EXPECT_EQ(harness.call("cleanup")[0].status(), PLDCommandStatus_OK);
}

}  // namespace
}  // namespace pallad::test
