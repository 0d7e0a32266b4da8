/*
 * Checks two halves of reading photos: the file system that presents library items under
 * assets-library URLs, and the desktop library that serves them from a folder. The first fixture
 * uses the simulated library, where failures such as denied access can be switched on; the second
 * builds real files and links in a temporary folder. Both start a request with a callback, drain
 * the simulated platform with runUntilIdle and then look at what the callback left. An item is
 * identified by its URL with the query, which explains many of the names and paths expected here.
 */
#include "PLDAssetLibraryFilesystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

#include "platform/Platform.h"
#include "platform/gtk/DesktopPhotoLibrary.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPicture = "assets-library://asset/asset.JPG?id=7&ext=JPG";
constexpr const char* kMissing = "assets-library://asset/asset.PNG?id=404&ext=PNG";
// Seconds with a half, which a double holds exactly, so the checks can use equality and still
// notice a lost fraction.
constexpr double kDate = 1'600'000'000.5;

std::vector<std::uint8_t> counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // Byte i holds the value i, which makes a wrong offset visible in the content. That works for
    // up to 256 bytes, after which the values start again at 0.
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

PLDFilesystemURL urlOf(std::string_view text) { return PLDFilesystemURL::fileSystemURLWithString(text); }

// The file system over the simulated photo library, which holds one picture
// of 100 bytes counting up from 0.
class PLDAssetLibrary : public ::testing::Test {
protected:
    PLDAssetLibrary() { sim.photoLibrary().add(kPicture, "IMG_0007.JPG", "image/jpeg", counting(100), kDate); }
    ~PLDAssetLibrary() override { platform::CapturingLogSink::uninstall(); }

    struct Read {
        std::optional<Bytes> data;
        std::string mimeType;
        // Differs from the codes the tests expect, so a callback that did not come is not mistaken
        // for success, which is 0.
        int code = -1;
    };

    Read read(std::string_view url, std::int64_t start, std::int64_t end) {
        Read result;
        fileSystem.readFileAtURL(urlOf(url), start, end,
                                 [&](std::optional<Bytes> data, std::string mimeType, int code) {
                                     result = {std::move(data), std::move(mimeType), code};
                                 });
        // The callback writes into the local result through a reference, so the platform has to be
        // drained before this function returns.
        sim.runUntilIdle();
        return result;
    }

    PLDPluginResult metadata(std::string_view url) {
        PLDPluginResult result;
        fileSystem.getFileMetadataForURL(urlOf(url), [&](PLDPluginResult answer) { result = std::move(answer); });
        sim.runUntilIdle();
        return result;
    }

    platform::SimPlatform sim;
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    PLDAssetLibraryFilesystem fileSystem;
};

TEST_F(PLDAssetLibrary, EntriesNameTheItemByItsURL) {
    // In the key order every file system's entries share.
    const Json entry = {
        {"isFile", true},
        {"isDirectory", false},
        {"name", "asset.JPG?id=7&ext=JPG"},
        {"fullPath", "/asset/asset.JPG?id=7&ext=JPG"},
        {"filesystemName", "assets-library"},
        {"nativeURL", kPicture},
    };
    EXPECT_EQ(fileSystem.makeEntryForLocalURL(urlOf(kPicture)), entry);
    const PLDPluginResult resolved = fileSystem.entryForLocalURI(urlOf(kPicture));
    EXPECT_EQ(resolved.status(), PLDCommandStatus_OK);
    EXPECT_EQ(resolved.message(), entry);
    // Nothing is looked up: an item the library lacks has an entry too.
    EXPECT_EQ(fileSystem.entryForLocalURI(urlOf(kMissing)).status(), PLDCommandStatus_OK);

    // Without "//" the URL names no full path, so no entry.
    EXPECT_TRUE(fileSystem.makeEntryForLocalURL(urlOf("assets-library:asset.JPG")).is_null());
    const PLDPluginResult unnamed = fileSystem.entryForLocalURI(urlOf("assets-library:asset.JPG"));
    EXPECT_EQ(unnamed.status(), PLDCommandStatus_IO_EXCEPTION);
    EXPECT_EQ(unnamed.message(), Json(NOT_FOUND_ERR));

    // Set after the checks above, which expect the address untransformed.
    fileSystem.setUrlTransformer(
        [](const URL& url) { return *URL::parse("https://example.org/?" + url.absoluteString()); });
    // A folder's full path gets a closing slash, while its name and the URL handed to the
    // transformer have none.
    const Json folder = fileSystem.makeEntryForPath("/asset", true);
    EXPECT_EQ(folder["fullPath"], "/asset/");
    EXPECT_EQ(folder["name"], "asset");
    EXPECT_EQ(folder["isDirectory"], true);
    EXPECT_EQ(folder["nativeURL"], "https://example.org/?assets-library://asset");
}

TEST_F(PLDAssetLibrary, LocalURLsNameTheSameItem) {
    const std::string local = "pldfile://localhost/assets-library/asset/asset.JPG?id=7&ext=JPG";
    EXPECT_EQ(PLDAssetLibraryFilesystem::assetLibraryURLForLocalURL(urlOf(local)), kPicture);
    EXPECT_EQ(PLDAssetLibraryFilesystem::assetLibraryURLForLocalURL(urlOf(kPicture)), kPicture);
    EXPECT_EQ(read(local, 0, -1).data, Bytes(counting(100)));

    // In the library's own URL "asset" is the host and so is missing from the path, as are the
    // query and a closing slash. In the local form it belongs to the path, and the query stays.
    const std::pair<std::string, std::string> paths[] = {
        {kPicture, "/asset.JPG"},
        {"assets-library://asset/album/", "/album"},
        {local, "/asset/asset.JPG?id=7&ext=JPG"},
    };
    for (const auto& [url, path] : paths) EXPECT_EQ(fileSystem.filesystemPathForURL(urlOf(url)), path) << url;
}

TEST_F(PLDAssetLibrary, ReadsTheRequestedRange) {
    // start and end are the arguments; from and to bound the bytes expected back, with to
    // exclusive. One byte is wide enough for these two because the picture is 100 bytes long.
    const struct {
        std::int64_t start, end;
        std::uint8_t from, to;
    } cases[] = {
        {0, -1, 0, 100},  // an end before the start reads to the end
        {10, 20, 10, 20},
        {90, -1, 90, 100},
        {30, 10, 30, 100},
        {95, 200, 95, 100},  // never past the end
        {20, 20, 20, 100},   // an empty range reads the rest
        {0, 0, 0, 100},      // as absent arguments do
        {-5, 3, 0, 8},       // never before the first byte, still end minus start
    };
    const auto all = counting(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        const Read result = read(kPicture, c.start, c.end);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.mimeType, "image/jpeg");
        // For -5 to 3 the length is 3 - (-5) = 8, counted from byte 0, so bytes 0 to 7 are
        // expected; 95 to 200 is cut to the last five bytes.
        EXPECT_EQ(result.data, Bytes(std::vector<std::uint8_t>(all.begin() + c.from, all.begin() + c.to)));
    }
}

TEST_F(PLDAssetLibrary, FailedReadsCarryTheirCode) {
    // Each case adds its breakage to those before it.
    const struct {
        const char* what;
        std::function<void()> breakIt;
        const char* url;
        int code;
        std::vector<std::string> logged;
    } cases[] = {
        {"no such item", [] {}, kMissing, NOT_FOUND_ERR, {}},
        {"unreadable", [&] { sim.photoLibrary().unreadable = true; }, kPicture, 2,
         {"Error: The photo library item could not be read"}},
        {"denied", [&] { sim.photoLibrary().denied = true; }, kPicture, 2,
         {"Error: Access to the photo library was denied"}},
        {"no library", [] { platform::installPhotoLibrary(nullptr); }, kPicture, 2, {"Error: No photo library"}},
    };
    // The item is still unreadable when access is denied, and both still hold when the library is
    // taken away, so the logged line also shows which obstacle is reported first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        // Cleared just before the read, so that the lines compared below belong to this case
        // alone.
        logs->clear();
        const Read result = read(c.url, 0, -1);
        EXPECT_FALSE(result.data);
        EXPECT_EQ(result.mimeType, "");
        EXPECT_EQ(result.code, c.code);
        // A missing item logs nothing. The other three cases share the code 2 and can be told
        // apart by their log line.
        EXPECT_EQ(logs->lines(), c.logged);
    }
}

TEST_F(PLDAssetLibrary, MetadataDescribesTheItem) {
    const char* raw = "assets-library://asset/asset.RW2?id=8&ext=RW2";
    // The library itself calls this item image/x-panasonic-rw2, so the type expected for it below
    // shows that the library's word is not passed on.
    sim.photoLibrary().add(raw, "IMG_0008.RW2", "image/x-panasonic-rw2", counting(3), kDate);
    // The name is the item's file name in the library, unlike in an entry, where it is the end of
    // the URL. Dates are given in milliseconds: 1600000000.5 seconds becomes 1600000000500.
    const struct {
        const char* url;
        PLDCommandStatus status;
        Json message;
    } cases[] = {
        {kPicture, PLDCommandStatus_OK,
         {{"size", 100}, {"fullPath", "/asset/asset.JPG?id=7&ext=JPG"}, {"name", "IMG_0007.JPG"},
          {"type", "image/jpeg"}, {"lastModifiedDate", kDate * 1000}}},
        // The type is told by the name, as for local files.
        {raw, PLDCommandStatus_OK,
         {{"size", 3}, {"fullPath", "/asset/asset.RW2?id=8&ext=RW2"}, {"name", "IMG_0008.RW2"},
          {"type", "application/octet-stream"}, {"lastModifiedDate", kDate * 1000}}},
        {kMissing, PLDCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR},
    };
    for (const auto& c : cases) {
        const PLDPluginResult result = metadata(c.url);
        EXPECT_EQ(result.status(), c.status) << c.url;
        EXPECT_EQ(result.message(), c.message) << c.url;
    }

    // Denied access answers with a sentence as the message, where a missing item gives a number.
    sim.photoLibrary().denied = true;
    const PLDPluginResult denied = metadata(kPicture);
    EXPECT_EQ(denied.status(), PLDCommandStatus_IO_EXCEPTION);
    EXPECT_EQ(denied.message(), Json("Access to the photo library was denied"));
}

TEST_F(PLDAssetLibrary, RefusesEverythingButReadingAndDescribing) {
    const PLDFilesystemURL url = urlOf(kPicture);
    PLDPluginResult copied;
    // The result is copied into the table below without draining the platform, so the refusal has
    // to arrive before copyFileToURL returns.
    fileSystem.copyFileToURL(url, "copy.JPG", fileSystem, url, true, [&](PLDPluginResult result) { copied = result; });
    // The calls run while the table is being built, in the order of its rows; the loop after it
    // just compares what they returned.
    const struct {
        const char* what;
        PLDPluginResult result;
        PLDCommandStatus status;
        // nullopt stands for an answer without a message, which is what setMetadata gives.
        std::optional<Json> message;
    } cases[] = {
        {"getFile", fileSystem.getFileForURL(url, "x.JPG", Json::object()), PLDCommandStatus_MALFORMED_URL_EXCEPTION,
         "getFile not supported for assets-library URLs."},
        {"readEntries", fileSystem.readEntriesAtURL(url), PLDCommandStatus_MALFORMED_URL_EXCEPTION,
         "readEntries not supported for assets-library URLs."},
        {"removeRecursively", fileSystem.recursiveRemoveFileAtURL(url), PLDCommandStatus_MALFORMED_URL_EXCEPTION,
         "removeRecursively not supported for assets-library URLs."},
        {"getParent", fileSystem.getParentForURL(url), PLDCommandStatus_IO_EXCEPTION, NOT_READABLE_ERR},
        {"remove", fileSystem.removeFileAtURL(url), PLDCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR},
        {"truncate", fileSystem.truncateFileAtURL(url, 0), PLDCommandStatus_IO_EXCEPTION, NO_MODIFICATION_ALLOWED_ERR},
        {"write", fileSystem.writeToFileAtURL(url, Bytes(counting(3)), false), PLDCommandStatus_IO_EXCEPTION,
         NO_MODIFICATION_ALLOWED_ERR},
        {"setMetadata", fileSystem.setMetadataForURL(url, {{"com.example.flag", 1}}), PLDCommandStatus_ERROR,
         std::nullopt},
        {"copyTo", copied, PLDCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.status(), c.status) << c.what;
        EXPECT_EQ(c.result.message(), c.message) << c.what;
    }
}

// The desktop photo library over a "pictures" folder. Beside it lie a
// secret and a folder whose name begins with "pictures" too; links inside
// lead to both, and to a folder inside.
class DesktopPhotoLibraryTest : public ::testing::Test {
protected:
    // write() makes missing parent folders, so "pictures" exists before links are put in it. Link
    // targets count from the folder that holds the link: "../secret.txt" inside "pictures" is the
    // secret beside it.
    DesktopPhotoLibraryTest() {
        write("pictures/trip/IMG 1.JPG", "jpeg bytes");
        write("pictures-old/old.png", "old");
        write("secret.txt", "secret");
        fs::create_directory_symlink("trip", pictures / "inside");
        fs::create_symlink("../secret.txt", pictures / "secret.txt");
        fs::create_directory_symlink("../pictures-old", pictures / "old");
    }

    void write(const std::string& relative, const std::string& content) const {
        const fs::path file = temp.path() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    platform::PhotoLibraryAnswer lookUp(const std::string& url) {
        platform::PhotoLibraryAnswer answer;
        library.assetForURL(url, [&](platform::PhotoLibraryAnswer given) { answer = std::move(given); });
        sim.runUntilIdle();
        return answer;
    }

    static std::string text(const platform::PhotoBytes& read) {
        // Checked here because an empty string alone could mean a failed read as well as the end
        // of the file.
        EXPECT_FALSE(read.error);
        return {read.bytes.begin(), read.bytes.end()};
    }

    platform::SimPlatform sim;
    TempDir temp;
    // Members are built in the order they are declared: this path needs temp, and library needs
    // this path.
    const fs::path pictures = temp.path() / "pictures";
    platform::DesktopPhotoLibrary library{pictures};
};

TEST_F(DesktopPhotoLibraryTest, ServesAPictureByItsURL) {
    const fs::path file = pictures / "trip" / "IMG 1.JPG";
    // Access and modification time, both 1600000000 s plus 500000000 ns, which is the date of
    // 1600000000.5 expected below.
    const timespec times[2] = {{1'600'000'000, 500'000'000}, {1'600'000'000, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    // The id is the path within the folder, with the slash and the space escaped as %2F and %20.
    // The extension appears twice, in the made-up name "asset.JPG" and as ext.
    const std::string url = platform::DesktopPhotoLibrary::urlForPicture("trip/IMG 1.JPG");
    EXPECT_EQ(url, "assets-library://asset/asset.JPG?id=trip%2FIMG%201.JPG&ext=JPG");
    const platform::PhotoLibraryAnswer answer = lookUp(url);
    EXPECT_FALSE(answer.error);
    ASSERT_TRUE(answer.asset);
    EXPECT_EQ(answer.asset->fileName, "IMG 1.JPG");
    EXPECT_EQ(answer.asset->mimeType, "image/jpeg");
    EXPECT_EQ(answer.asset->size, 10u);
    EXPECT_EQ(answer.asset->date, 1'600'000'000.5);
    // read() takes an offset and a length. A length of 100 stops at the ten bytes there are,
    // offset 5 with length 2 gives "by", and an offset past the end gives no bytes but no error
    // either.
    EXPECT_EQ(text(answer.asset->read(0, 100)), "jpeg bytes");
    EXPECT_EQ(text(answer.asset->read(5, 2)), "by");
    EXPECT_EQ(text(answer.asset->read(20, 2)), "");

    // A link that stays inside the folder is followed.
    const auto linked = lookUp(platform::DesktopPhotoLibrary::urlForPicture("inside/IMG 1.JPG"));
    ASSERT_TRUE(linked.asset);
    EXPECT_EQ(text(linked.asset->read(0, 4)), "jpeg");
}

TEST_F(DesktopPhotoLibraryTest, ServesNothingOutsideTheFolder) {
    // An absolute path is in the list because appending one with the / operator of std::filesystem
    // replaces the folder in front of it. In the NUL case the explicit length of 19 covers the 14
    // characters of a real picture's path, the NUL and ".txt".
    const std::string cases[] = {
        "../secret.txt",
        "trip/../../secret.txt",
        (temp.path() / "secret.txt").string(),
        "secret.txt",       // a link out
        "old/old.png",      // a link to a neighbour that only looks inside
        std::string("trip/IMG 1.JPG\0.txt", 19),  // would be cut at the NUL
        "trip",             // a folder is no item
        "missing.JPG",
    };
    for (const auto& id : cases) {
        const platform::PhotoLibraryAnswer answer = lookUp(platform::DesktopPhotoLibrary::urlForPicture(id));
        EXPECT_FALSE(answer.asset) << id;
        // No error is set for a refused path, so the caller cannot tell it from the picture that
        // is simply missing.
        EXPECT_FALSE(answer.error) << id;
    }
    // Without an id the URL does not say which picture is meant, and the answer is again just no
    // asset.
    EXPECT_FALSE(lookUp("assets-library://asset/asset.JPG?ext=JPG").asset);
}

}  // namespace
}  // namespace pallad::test
