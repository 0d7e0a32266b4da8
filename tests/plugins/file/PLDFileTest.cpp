/*
 * Drives the file plugin through actions named by strings, as the page does, and checks both the
 * answers and what is on disk afterwards. A test calls start() with its preferences, puts files in
 * the documents folder, sends commands and drains the simulated platform before it looks at the
 * answers, which the recording delegate keeps by callback id. Errors are mostly compared as a
 * command status plus a number. Later tests cover full disks, named pipes, names holding a NUL,
 * the order of changes to one file, the URL loader with its byte ranges, and disposal with reads
 * under way.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PLDFile.h"
#include "PLDFilesystemURLProtocol.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDViewController.h"
#include "base/JsonText.h"
#include "base/URL.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/NamedPipe.h"
#include "support/RecordingCommandDelegate.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

namespace fs = std::filesystem;

// The file plugin over a data home and a bundle of its own, answering into a
// recording delegate; background work runs on the simulated pool.
class FilePlugin : public ::testing::Test {
protected:
    // The current home is process-wide state that documents() reads as well. It has to be in place
    // before start() initializes the plugin.
    FilePlugin() { PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path())); }
    ~FilePlugin() override {
        // Work still queued may use the data home, so it is finished before the home is unset and
        // the members, with the temporary folder, are destroyed.
        sim.runUntilIdle();
        PLDAppDataHome::setCurrent(std::nullopt);
        platform::CapturingLogSink::uninstall();
    }

    // The settings go in first because the list of file systems is drawn up from them during
    // initialization. A test therefore passes its preferences here and reads names() afterwards.
    void start(Json preferences = Json::object()) {
        controller->setSettings(std::move(preferences));
        plugin->setViewController(controller);
        plugin->setCommandDelegate(delegate);
        plugin->pluginInitialize();
    }

    // Invokes an action as the bridge would and leaves its background work
    // running; the callback id its answer comes under.
    std::string invoke(const std::string& action, Json arguments) {
        // The number grows with every command, giving "File1", "File2" and so on, so the answers
        // of commands that overlap can be told apart in the delegate.
        const std::string callbackId = "File" + std::to_string(++calls_);
        auto command = PLDInvokedUrlCommand::withArguments(std::move(arguments), callbackId, "File", action);
        plugin->invokeAction(action, *command);
        return callbackId;
    }

    // Takes one command from sending to answer: invokes it, drains the simulated platform and
    // picks out the result by callback id. Exactly one answer is expected; if there is none, a
    // NO_RESULT stand-by is returned so that the test goes on without reading from an empty list.
    PLDPluginResult call(const std::string& action, Json arguments) {
        const std::string callbackId = invoke(action, std::move(arguments));
        sim.runUntilIdle();
        const auto results = delegate->resultsFor(callbackId);
        EXPECT_EQ(results.size(), 1u) << action;
        return results.empty() ? PLDPluginResult::resultWithStatus(PLDCommandStatus_NO_RESULT) : results.front();
    }

    // The message has to be the bare number, so an answer with the right status but a text or an
    // object as its message fails too.
    static void expectError(const PLDPluginResult& result, PLDCommandStatus status, int code) {
        EXPECT_EQ(result.status(), status);
        EXPECT_EQ(result.message(), Json(code));
    }

    fs::path documents() const { return PLDAppDataHome::current()->documents(); }
    // Opening the stream empties an existing file, so a second call resets it to the given
    // content. The temporary stream closes within its statement, and the bytes are there for the
    // next command.
    void writeFile(const fs::path& path, const std::string& content) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string readFile(const fs::path& path) {
        // A file that cannot be opened reads as an empty string, so comparing with "" would not
        // prove that it exists.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the registry's order, since the position in this list is the type number that
    // requestFileSystem takes.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& fileSystem : plugin->fileSystems()) names.push_back(fileSystem->name());
        return names;
    }

    // Members are destroyed in reverse order: the plugin is released first, then the delegate and
    // the controller it was given, and the simulated platform and the log sink go last.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    TempDir home;
    TempBundle bundle{{{"www/index.html", "<html></html>"}}};
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    std::shared_ptr<RecordingCommandDelegate> delegate = std::make_shared<RecordingCommandDelegate>();
    std::shared_ptr<PLDFile> plugin = std::make_shared<PLDFile>();

private:
    int calls_ = 0;
};

TEST_F(FilePlugin, TheDefaultRegistryAndItsTypeNumbers) {
    start();
    EXPECT_EQ(names(), (std::vector<std::string>{"temporary", "persistent", "assets-library", "library", "library-nosync",
                                                 "documents", "documents-nosync", "cache", "bundle", "root"}));
    const Json roots = call("requestAllFileSystems", Json::array()).message().value_or(nullptr);
    ASSERT_EQ(roots.size(), 10u);
    EXPECT_EQ(roots[1]["fullPath"], "/");

    // Type 1 is the position of "persistent" in the list above, counted from 0; the second
    // argument is the space asked for, here none.
    auto persistent = call("requestFileSystem", Json::array({1, 0}));
    EXPECT_EQ(persistent.status(), PLDCommandStatus_OK);
    const Json answer = persistent.message().value_or(nullptr);
    EXPECT_EQ(answer["name"], "persistent");
    EXPECT_EQ(answer["root"]["fullPath"], "/");
    EXPECT_EQ(answer["root"]["isDirectory"], true);
    // The root's native URL ends in a slash, which fileURL leaves off, so it is added to the
    // expected value.
    EXPECT_EQ(answer["root"]["nativeURL"], URL::fileURL(documents()).absoluteString() + "/");

    // Ten file systems make 0 to 9 the valid types, so these two are the nearest values outside on
    // either side.
    for (const int type : {10, -1}) expectError(call("requestFileSystem", Json::array({type, 0})), PLDCommandStatus_ERROR, 1);
    // A size far beyond what a disk has free and a negative one are refused with the same code.
    for (const double size : {1e19, -1.0}) expectError(call("requestFileSystem", Json::array({0, size})), PLDCommandStatus_IO_EXCEPTION, 10);
    EXPECT_TRUE(fs::is_directory(documents() / "NoCloud"));
}

TEST_F(FilePlugin, PreferencesChooseThePersistentRootAndTheExtras) {
    // The list is split at the commas without trimming. " documents" keeps its space and is not
    // recognized, which is why the log line below has two spaces before the name, and the second
    // "cache" adds nothing.
    start({{"iospersistentfilelocation", "Library"}, {"iosextrafilesystems", "library, documents,cache,cache"}});
    EXPECT_EQ(names(), (std::vector<std::string>{"temporary", "persistent", "assets-library", "library", "cache"}));
    const auto lines = logs->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unrecognized extra filesystem identifier:  documents"), lines.end());
    const Json root = call("requestFileSystem", Json::array({1, 0})).message().value_or(nullptr);
    EXPECT_NE(root["root"]["nativeURL"].get<std::string>().find("/Library/files"), std::string::npos);
}

TEST_F(FilePlugin, AnUnknownPersistentLocationLeavesPersistentOut) {
    start({{"iospersistentfilelocation", "cloud"}});
    // With no persistent file system the ones after it move up by one, so position 1 now holds
    // "assets-library".
    EXPECT_EQ(names().at(1), "assets-library");
    const auto lines = logs->lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("File plugin configuration error"); }));
}

TEST_F(FilePlugin, ResolvingURLs) {
    start();
    writeFile(documents() / "notes" / "a b.txt", "hello");
    const Json entry =
        call("resolveLocalFileSystemURI", Json::array({URL::fileURL(documents() / "notes" / "a b.txt").absoluteString()}))
            .message()
            .value_or(nullptr);
    // The same folder can be reached through "documents" and "root" too, but a file URL into it is
    // reported under "persistent". The full path below comes back with its space unescaped.
    EXPECT_EQ(entry["filesystemName"], "persistent");
    EXPECT_EQ(entry["fullPath"], "/notes/a b.txt");
    EXPECT_EQ(call("resolveLocalFileSystemURI", Json::array({"pldfile://localhost/persistent/notes/a%20b.txt"}))
                  .message()
                  .value_or(nullptr)["isFile"],
              true);
    // An unknown file system, a percent sign with no digits after it and a text that is no URL are
    // three different faults that share one code.
    for (const char* url : {"pldfile://localhost/nowhere/a.txt", "pldfile://localhost/persistent/100%", "not a url"}) {
        SCOPED_TRACE(url);
        expectError(call("resolveLocalFileSystemURI", Json::array({url})), PLDCommandStatus_ERROR, 5);
    }
    // The same unknown file system gives another status and another code when it is named as the
    // parent folder of an action.
    expectError(call("getFile", Json::array({"pldfile://localhost/nowhere/", "a.txt"})), PLDCommandStatus_IO_EXCEPTION, 1);
}

TEST_F(FilePlugin, RootsCannotBeRemoved) {
    start();
    // A file in the root shows whether the refusal came before anything beneath the root was
    // deleted.
    writeFile(documents() / "keep.txt", "x");
    for (const char* action : {"remove", "removeRecursively"}) {
        expectError(call(action, Json::array({"pldfile://localhost/persistent/"})), PLDCommandStatus_IO_EXCEPTION, 6);
    }
    EXPECT_TRUE(fs::exists(documents() / "keep.txt"));
}

TEST_F(FilePlugin, DirectoriesFilesAndCopies) {
    start();
    const std::string root = "pldfile://localhost/persistent/";
    EXPECT_EQ(call("getDirectory", Json::array({root, "box", {{"create", true}}})).status(), PLDCommandStatus_OK);
    EXPECT_EQ(call("getFile", Json::array({root + "box", "a.txt", {{"create", true}}})).status(), PLDCommandStatus_OK);
    EXPECT_TRUE(fs::is_regular_file(documents() / "box" / "a.txt"));

    // Two arguments: the copy keeps the source's name.
    const Json copied = call("copyTo", Json::array({root + "box/a.txt", root})).message().value_or(nullptr);
    EXPECT_EQ(copied["fullPath"], "/a.txt");
    EXPECT_TRUE(fs::exists(documents() / "a.txt"));
    // The name is the last component of the URL's path: no query, no slash.
    const std::string temporary = "pldfile://localhost/temporary/";
    EXPECT_EQ(call("copyTo", Json::array({root + "box/a.txt?v=2", temporary})).message().value_or(nullptr)["fullPath"],
              "/a.txt");
    EXPECT_EQ(call("copyTo", Json::array({root + "box/", temporary})).message().value_or(nullptr)["fullPath"], "/box/");
    // A colon is not accepted in a new name. A null in the next call counts as a bad name, not as
    // an absent one, so the copy does not fall back to the source's name.
    expectError(call("copyTo", Json::array({root + "box/a.txt", root, "b:c"})), PLDCommandStatus_IO_EXCEPTION, 5);
    expectError(call("copyTo", Json::array({root + "box/a.txt", root, nullptr})), PLDCommandStatus_IO_EXCEPTION, 5);
    // With no target folder given, the code is 1 and not the 5 of a bad name.
    expectError(call("moveTo", Json::array({root + "box/a.txt"})), PLDCommandStatus_IO_EXCEPTION, 1);
    // Unlike the copies before it, a move has to take the source away, so both ends are looked at
    // on disk.
    EXPECT_EQ(call("moveTo", Json::array({root + "box/a.txt", root, "moved.txt"})).status(), PLDCommandStatus_OK);
    EXPECT_FALSE(fs::exists(documents() / "box" / "a.txt"));
    EXPECT_TRUE(fs::exists(documents() / "moved.txt"));
}

TEST_F(FilePlugin, ReadingInEveryShape) {
    start();
    // The byte FF occurs in no valid UTF-8, so this file separates reading as text, which has to
    // fail, from the reads that pass bytes through.
    writeFile(documents() / "data.unknownext", std::string("ab\xff", 3));
    writeFile(documents() / "text.txt", "grüße");
    const std::string root = "pldfile://localhost/persistent/";

    EXPECT_EQ(call("readAsText", Json::array({root + "text.txt", "utf-8", 0, -1})).message(), Json("grüße"));
    expectError(call("readAsText", Json::array({root + "text.txt", "latin1", 0, -1})), PLDCommandStatus_IO_EXCEPTION, 5);
    expectError(call("readAsText", Json::array({root + "data.unknownext", "UTF-8", 0, -1})), PLDCommandStatus_IO_EXCEPTION, 5);
    EXPECT_EQ(call("readAsDataURL", Json::array({root + "data.unknownext", 0, -1})).message(), Json("data:*/*;base64,YWL/"));
    // Positions count bytes, not characters: the first three are 67 72 C3, which cut the two-byte
    // ü in half and become "Z3LD".
    EXPECT_EQ(call("readAsDataURL", Json::array({root + "text.txt", 0, 3})).message(), Json("data:text/plain;base64,Z3LD"));
    // From position 1 the bytes 62 and FF remain. Each becomes the character with the same number,
    // so FF arrives as U+00FF.
    EXPECT_EQ(call("readAsBinaryString", Json::array({root + "data.unknownext", 1, -1})).message(), Json("b\u00ff"));
    // The end is exclusive, so 0 to 2 gives two bytes and leaves out the FF.
    auto buffer = call("readAsArrayBuffer", Json::array({root + "data.unknownext", 0, 2}));
    EXPECT_EQ(buffer.message(), PLDPluginResult::messageFromArrayBuffer(std::vector<std::uint8_t>{'a', 'b'}));
    expectError(call("readAsArrayBuffer", Json::array({root + "missing", 0, -1})), PLDCommandStatus_IO_EXCEPTION, 1);
}

// The system allows names that are not UTF-8; the page only takes text.
TEST_F(FilePlugin, ANameThatIsNotUtf8IsShownLossilyAndItsFolderStaysUsable) {
    start();
    const std::string bad = "bad\xff.txt";
    writeFile(documents() / "mixed" / bad, "odd");
    writeFile(documents() / "mixed" / "good.txt", "fine");
    const std::string folder = "pldfile://localhost/persistent/mixed";
    // Tells whether an answer can be written as JSON text for the page, which a raw FF left in one
    // of its strings would prevent.
    const auto encodes = [](const PLDPluginResult& result) {
        std::string text;
        return writeJson(result.message().value_or(nullptr), text, false);
    };

    const auto listing = call("readEntries", Json::array({folder}));
    ASSERT_EQ(listing.status(), PLDCommandStatus_OK);
    EXPECT_TRUE(encodes(listing));
    Json entries = listing.message().value_or(Json::array());
    ASSERT_EQ(entries.size(), 2u);
    // The system lists a folder in no fixed order, so the odd name is moved to the front before it
    // is checked.
    if (entries[0]["name"] == "good.txt") std::swap(entries[0], entries[1]);
    EXPECT_EQ(entries[0]["name"], "bad\uFFFD.txt");
    EXPECT_EQ(entries[0]["fullPath"], "/mixed/bad\uFFFD.txt");
    // The native URL is made from the bytes on disk and not from the name as shown, so it still
    // leads to the file.
    EXPECT_EQ(entries[0]["nativeURL"], URL::fileURL(documents() / "mixed" / bad).absoluteString());
    EXPECT_EQ(call("readAsText", Json::array({folder + "/good.txt", "UTF-8", 0, -1})).message(), Json("fine"));

    // The file's own address (its native URL, or its bytes escaped) still
    // reaches it, and what comes back is text.
    const auto resolved = call("resolveLocalFileSystemURI", Json::array({entries[0]["nativeURL"]}));
    EXPECT_EQ(resolved.status(), PLDCommandStatus_OK);
    EXPECT_TRUE(encodes(resolved));
    EXPECT_EQ(resolved.message().value_or(nullptr)["fullPath"], "/mixed/bad\uFFFD.txt");
    const auto metadata = call("getFileMetadata", Json::array({folder + "/bad%FF.txt"}));
    EXPECT_EQ(metadata.status(), PLDCommandStatus_OK);
    EXPECT_TRUE(encodes(metadata));
    EXPECT_EQ(metadata.message().value_or(nullptr)["name"], "bad\uFFFD.txt");
    EXPECT_EQ(metadata.message().value_or(nullptr)["size"], 3);

    // The name as shown leads back to no file: every use of it is "not
    // found", and nothing is made under it beside the file it stands for.
    const std::string shown = folder + "/bad%EF%BF%BD.txt";
    expectError(call("getFileMetadata", Json::array({shown})), PLDCommandStatus_ERROR, 1);
    expectError(call("readAsArrayBuffer", Json::array({shown, 0, -1})), PLDCommandStatus_IO_EXCEPTION, 1);
    expectError(call("write", Json::array({shown, "new", 0})), PLDCommandStatus_ERROR, 1);
    expectError(call("remove", Json::array({shown})), PLDCommandStatus_IO_EXCEPTION, 1);
    expectError(call("getFile", Json::array({folder, "bad\uFFFD.txt", {{"create", true}}})),
                PLDCommandStatus_IO_EXCEPTION, 1);
    expectError(call("copyTo", Json::array({folder + "/good.txt", shown})), PLDCommandStatus_IO_EXCEPTION, 1);
    // Still the two files made at the start, so none of the refused calls, not even the one with
    // create, has added another.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents() / "mixed"), fs::directory_iterator()), 2);
    EXPECT_EQ(readFile(documents() / "mixed" / bad), "odd");
    // A name that is U+FFFD itself, standing for nothing else, is a name like any other.
    EXPECT_EQ(call("getFile", Json::array({folder, "new\uFFFD.txt", {{"create", true}}})).status(),
              PLDCommandStatus_OK);
}

TEST_F(FilePlugin, WritingReplacesFromThePosition) {
    start();
    writeFile(documents() / "ten.txt", "0123456789");
    const std::string url = "pldfile://localhost/persistent/ten.txt";
    // The file ends where the written data ends, so ten digits become three letters. The answer is
    // the number of bytes written.
    EXPECT_EQ(call("write", Json::array({url, "abc", 0})).message(), Json(3));
    EXPECT_EQ(readFile(documents() / "ten.txt"), "abc");
    // Position 3 is now the end of the file, so this write appends. Binary data comes as an array
    // buffer message where text comes as a string.
    EXPECT_EQ(call("write", Json::array({url, PLDPluginResult::messageFromArrayBuffer(std::vector<std::uint8_t>{'!'}), 3}))
                  .message(),
              Json(1));
    EXPECT_EQ(readFile(documents() / "ten.txt"), "abc!");
    // An empty buffer is a proper write of 0 bytes and is not taken for a missing argument.
    EXPECT_EQ(call("write", Json::array({url, PLDPluginResult::messageFromArrayBuffer(std::vector<std::uint8_t>{}), 2}))
                  .message(),
              Json(0));
    // A number is neither text nor a buffer. This error carries a sentence as its message, so
    // expectError, which wants a number, does not fit here.
    auto wrongType = call("write", Json::array({url, 42, 0}));
    EXPECT_EQ(wrongType.status(), PLDCommandStatus_ERROR);
    EXPECT_EQ(wrongType.message(), Json("Invalid parameter type"));
    EXPECT_EQ(call("write", Json::array({"pldfile://localhost/persistent/new.txt", "n", 0})).message(), Json(1));
    EXPECT_EQ(readFile(documents() / "new.txt"), "n");
}

TEST_F(FilePlugin, AWriteInsideTheFileKeepsWhatLiesBeforeIt) {
    start();
    writeFile(documents() / "ten.txt", "0123456789");
    const std::string url = "pldfile://localhost/persistent/ten.txt";
    // The four bytes before the position stay, two are written, and the old "6789" is gone.
    EXPECT_EQ(call("write", Json::array({url, "XY", 4})).message(), Json(2));
    EXPECT_EQ(readFile(documents() / "ten.txt"), "0123XY");
    // Past the end: zeros up to the position.
    EXPECT_EQ(call("write", Json::array({url, "!", 8})).message(), Json(1));
    // The file was 6 bytes long, so positions 6 and 7 are filled with zeros and "!" lands at 8,
    // which makes 9 bytes. The explicit length keeps the NULs in the expected string.
    EXPECT_EQ(readFile(documents() / "ten.txt"), std::string("0123XY\0\0!", 9));
    // A missing file holds the data alone, whatever the position.
    EXPECT_EQ(call("write", Json::array({"pldfile://localhost/persistent/fresh.txt", "new", 5})).message(), Json(3));
    EXPECT_EQ(readFile(documents() / "fresh.txt"), "new");
}

// A small volume of its own (a 4 MiB tmpfs) to fill up, mounted for the
// test; mounting needs the right to (CI runs as root).
class SmallVolume {
public:
    SmallVolume() {
        // If mounting fails, mounted() stays false and the folder is an ordinary one on the larger
        // disk, so a test has to ask before it tries to fill it.
        mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") == 0;
    }
    ~SmallVolume() {
        // MNT_DETACH takes the volume out of the tree even while something on it is open. This
        // body runs before folder_ is destroyed, so the folder is no longer a mount point when its
        // turn comes.
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time in its own destructor.
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    const fs::path& path() const { return folder_.path(); }
    // The URL of a path on the volume, through the file system that reaches
    // everything.
    std::string url(const std::string& relative) const {
        // The path is absolute and brings the slash that follows "root". Nothing is escaped here,
        // so relative has to consist of characters that can stand in a URL as they are.
        return "pldfile://localhost/root" + (path() / relative).string();
    }

private:
    TempDir folder_;
    bool mounted_ = false;
};

TEST_F(FilePlugin, AWriteThatFillsTheDiskLeavesTheFileAsItWas) {
    SmallVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    start();
    // 1 MiB of old content fits on the volume; 8 MiB of new data does not, wherever in the file it
    // starts.
    const std::string old(1 << 20, 'a');
    const std::string tooLarge(8 << 20, 'b');
    struct Case {
        const char* name;
        std::uint64_t position;
    };
    // In turn, the new data would replace the content, follow its first 512 KiB, be appended to
    // it, or come after 2 MiB of zeros. Whichever part could have been written, nothing of it may
    // show afterwards.
    const Case cases[] = {{"start", 0}, {"middle", 1 << 19}, {"end", 1 << 20}, {"past the end", 3 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh so that a case does not build on what the one before it left.
        writeFile(volume.path() / "file.txt", old);
        expectError(call("write", Json::array({volume.url("file.txt"), tooLarge, c.position})), PLDCommandStatus_ERROR,
                    9);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text on a
        // mismatch.
        EXPECT_TRUE(readFile(volume.path() / "file.txt") == old) << "the old content, whole";
        // Nothing else is left on the volume.
        EXPECT_EQ(std::distance(fs::directory_iterator(volume.path()), fs::directory_iterator()), 1);
    }
}

TEST_F(FilePlugin, ACopyThatRunsOutOfSpaceSaysSo) {
    SmallVolume volume;
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    start();
    // 3 of the 4 MiB are taken by the source, so a copy, which would bring the total to 6, cannot
    // be completed.
    writeFile(volume.path() / "box" / "big.bin", std::string(3 << 20, 'x'));
    fs::create_directory(volume.path() / "to");
    // Copied once as a single file and once within its folder, where the folder begun at the
    // target has to be cleared away as well.
    for (const char* source : {"box/big.bin", "box"}) {
        SCOPED_TRACE(source);
        expectError(call("copyTo", Json::array({volume.url(source), volume.url("to")})), PLDCommandStatus_IO_EXCEPTION,
                    10);
        EXPECT_TRUE(fs::is_empty(volume.path() / "to")) << "nothing of the copy is left";
    }
}

TEST_F(FilePlugin, ANamedPipeIsRefusedWithoutHoldingAWorker) {
    start();
    fs::create_directories(documents() / "box");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does so here.
    const NamedPipe fifo(documents() / "box" / "pipe.txt");
    writeFile(documents() / "box" / "plain.txt", "plain");
    const std::string pipe = "pldfile://localhost/persistent/box/pipe.txt";
    const std::string folder = "pldfile://localhost/persistent/";
    struct Case {
        const char* action;
        Json arguments;
        PLDCommandStatus status;
    };
    std::vector<Case> cases;
    // Far more reads than the pool has workers.
    for (int i = 0; i < 64; ++i)
        cases.push_back({"readAsText", Json::array({pipe, "UTF-8", 0, -1}), PLDCommandStatus_IO_EXCEPTION});
    for (const char* read : {"readAsDataURL", "readAsArrayBuffer", "readAsBinaryString"})
        cases.push_back({read, Json::array({pipe, 0, -1}), PLDCommandStatus_IO_EXCEPTION});
    // First the pipe is the source itself, then it lies in the folder to copy. The second copy is
    // refused as a whole, although plain.txt beside the pipe could be copied.
    cases.push_back({"copyTo", Json::array({pipe, folder, "copy.txt"}), PLDCommandStatus_IO_EXCEPTION});
    cases.push_back({"copyTo", Json::array({folder + "box/", folder, "boxcopy"}), PLDCommandStatus_IO_EXCEPTION});
    for (const int position : {0, 3})
        cases.push_back({"write", Json::array({pipe, "data", position}), PLDCommandStatus_ERROR});

    // Filled in the order of cases, so index i means the same command in both lists.
    std::vector<std::string> ids;
    // Sending and draining both happen inside this call, because a command that waited on the pipe
    // would keep runUntilIdle from coming to an end.
    EXPECT_TRUE(fifo.returnsWithoutAWriter([&] {
        for (const Case& c : cases) ids.push_back(invoke(c.action, c.arguments));
        sim.runUntilIdle();
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].action + (" " + cases[i].arguments.dump()));
        const auto results = delegate->resultsFor(ids[i]);
        // A failed ASSERT leaves the test here, before front() would be called on an empty list.
        ASSERT_EQ(results.size(), 1u);
        expectError(results.front(), cases[i].status, 11);
    }
    EXPECT_EQ(fs::status(documents() / "box" / "pipe.txt").type(), fs::file_type::fifo) << "the pipe stays a pipe";
    EXPECT_FALSE(fs::exists(documents() / "copy.txt"));
    EXPECT_FALSE(fs::exists(documents() / "boxcopy"));
    // What the item is can still be told.
    const Json metadata = call("getFileMetadata", Json::array({pipe})).message().value_or(nullptr);
    EXPECT_EQ(metadata["size"], 0);
    // And later commands are answered.
    EXPECT_EQ(call("readAsText", Json::array({folder + "box/plain.txt", "UTF-8", 0, -1})).message(), Json("plain"));
}

TEST_F(FilePlugin, ANameHoldingANulIsRefused) {
    start();
    const std::string root = "pldfile://localhost/persistent/";
    // The system reads a path only up to its first NUL, so this is the file it would reach for the
    // cut names below.
    writeFile(documents() / "x", "x");
    struct Case {
        const char* action;
        Json arguments;
        PLDCommandStatus status;
    };
    constexpr auto io = PLDCommandStatus_IO_EXCEPTION;
    // In arguments the explicit length keeps the NUL and what follows: "x", the NUL and "y.txt"
    // make 7 characters. In URLs the NUL is written %00. If a name were cut, truncate, for
    // example, would empty the existing "x".
    const Case cases[] = {
        {"getFile", Json::array({root, std::string("x\0y.txt", 7), {{"create", true}}}), io},
        {"getDirectory", Json::array({root, std::string("x\0d", 3), {{"create", true}}}), io},
        {"write", Json::array({root + "x%00y.txt", "data", 0}), io},
        {"write", Json::array({root + "x%00y.txt", "data", 1}), io},
        {"truncate", Json::array({root + "x%00y.txt", 0}), io},
        {"readAsText", Json::array({root + "x%00z.txt", "UTF-8", 0, -1}), io},
        {"remove", Json::array({root + "x%00z.txt"}), io},
        {"copyTo", Json::array({root + "x", root, std::string("x\0c", 3)}), io},
        {"copyTo", Json::array({root + "x%00y.txt", root, "c"}), io},
        {"moveTo", Json::array({root + "x", root + "x%00y/"}), io},
        {"resolveLocalFileSystemURI", Json::array({root + "x%00y.txt"}), PLDCommandStatus_ERROR},
    };
    // The code is 5 for each of them; just the status differs for resolving a URL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + (" " + c.arguments.dump()));
        expectError(call(c.action, c.arguments), c.status, 5);
    }
    EXPECT_EQ(readFile(documents() / "x"), "x") << "the item the name was cut to is untouched";
    // The copy from "x%00y.txt" to "c" would have made this file out of "x" had its source been
    // cut.
    EXPECT_FALSE(fs::exists(documents() / "c"));
}

TEST_F(FilePlugin, ChangesToOneFileApplyInTheOrderSentEachWhole) {
    start();
    const std::string url = "pldfile://localhost/persistent/shared.txt";
    // The same file under another name: the "documents" file system is the
    // same folder.
    const std::string alias = "pldfile://localhost/documents/shared.txt";
    // Large enough that two writes side by side interleave.
    constexpr std::size_t kSize = 1 << 20;
    const std::string first(kSize, 'A');
    const std::string second(kSize, 'B');
    // Two writes in the wrong order go wrong by chance, so the pair is sent many times. Even
    // rounds use one URL for both writes and odd rounds the alias for the second, which has to
    // count as the same file.
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string secondUrl = round % 2 ? alias : url;
        // The elements in braces are evaluated from left to right, so the write of A is sent
        // first. Arguments of an ordinary function call would come with no such order.
        const auto ids = {invoke("write", Json::array({url, first, 0})),
                          invoke("write", Json::array({secondUrl, second, 0}))};
        sim.runUntilIdle();
        for (const auto& id : ids) EXPECT_EQ(delegate->resultsFor(id).front().message(), Json(kSize)) << round;
        // A mixture of both letters would mean that the writes overlapped, and A alone that they
        // were applied in reverse.
        const std::string content = readFile(documents() / "shared.txt");
        ASSERT_EQ(content.size(), kSize) << "round " << round;
        ASSERT_TRUE(content == second) << "round " << round << ": not the last write, whole";
    }

    // A truncation and a write at the end wait for the writes sent before them.
    const auto ids = {invoke("write", Json::array({url, first, 0})), invoke("truncate", Json::array({url, 10})),
                      invoke("write", Json::array({url, "!", 10}))};
    sim.runUntilIdle();
    for (const auto& id : ids) EXPECT_EQ(delegate->resultsFor(id).size(), 1u);
    // The first write leaves 1 MiB of A, the truncation 10 bytes of it, and "!" goes to position
    // 10, 11 bytes in all. With the last two swapped, the truncation would take the "!" away
    // again.
    EXPECT_EQ(readFile(documents() / "shared.txt"), std::string(10, 'A') + "!");
}

TEST_F(FilePlugin, PathsSpaceAndExistence) {
    start();
    writeFile(documents() / "here.txt", "x");
    const Json paths = call("requestAllPaths", Json::array()).message().value_or(nullptr);
    EXPECT_EQ(paths.size(), 7u);
    EXPECT_EQ(paths["documentsDirectory"], URL::fileURL(documents()).absoluteString() + "/");
    // Both folders have to be there by now, although no command has asked for them by name.
    EXPECT_TRUE(fs::is_directory(PLDAppDataHome::current()->library() / "Cloud"));
    EXPECT_TRUE(fs::is_directory(PLDAppDataHome::current()->library() / "NoCloud"));

    // The free space comes as decimal digits in a string and not as a JSON number. Its value
    // depends on the machine, so just its form is checked.
    const Json space = call("getFreeDiskSpace", Json::array()).message().value_or(nullptr);
    ASSERT_TRUE(space.is_string());
    const std::string digits = space.get<std::string>();
    EXPECT_TRUE(!digits.empty() && std::all_of(digits.begin(), digits.end(), ::isdigit)) << digits;

    // These two actions take a plain path, not a URL, and answer 1 or 0 in place of a boolean. An
    // existing file still counts as 0 when a directory is asked for.
    EXPECT_EQ(call("testFileExists", Json::array({(documents() / "here.txt").string()})).message(), Json(1));
    EXPECT_EQ(call("testDirectoryExists", Json::array({(documents() / "here.txt").string()})).message(), Json(0));
    EXPECT_EQ(call("_getLocalFilesystemPath", Json::array({"pldfile://localhost/persistent/here.txt"})).message(),
              Json((documents() / "here.txt").string()));
    // A web address belongs to none of the file systems, and the answer is a sentence, not a code.
    EXPECT_EQ(call("_getLocalFilesystemPath", Json::array({"https://example.invalid/"})).message(),
              Json("Cannot resolve URL to a file"));
}

TEST_F(FilePlugin, TheLoaderAnswersWithTheFileOrNotFound) {
    start();
    writeFile(documents() / "empty.txt", "");
    writeFile(documents() / "page.html", "<p>hi</p>");
    // contentType is nullopt where no such header may be sent, which differs from a header with an
    // empty value.
    struct Case {
        std::string url;
        int status;
        std::optional<std::string> contentType;
        std::string body;
    };
    // The empty file and the missing one both have an empty body, so the status and the content
    // type have to tell them apart.
    const Case cases[] = {
        {"pldfile://localhost/persistent/page.html", 200, "text/html", "<p>hi</p>"},
        {"pldfile://localhost/persistent/empty.txt", 200, "text/plain", ""},
        {"pldfile://localhost/persistent/missing.txt", 404, std::nullopt, ""},
        {"pldfile://localhost/nowhere/x", 404, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Empty until the callback runs, so a request left without a response stops at the ASSERT
        // below and is not taken for a default response.
        std::optional<PLDFilesystemURLResponse> answer;
        PLDFilesystemURLProtocol::startLoading(c.url, [&](PLDFilesystemURLResponse response) { answer = std::move(response); });
        sim.runUntilIdle();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, c.status);
        // The header comes first in the list, on the 404 responses as well.
        EXPECT_EQ(answer->headers.front(), (std::pair<std::string, std::string>{"Cache-Control", "no-cache"}));
        const auto type = std::find_if(answer->headers.begin(), answer->headers.end(),
                                       [](const auto& field) { return field.first == "Content-Type"; });
        // Turns the search result into the same optional form as the expected value, so one
        // comparison covers a header that is absent and one that is present.
        EXPECT_EQ(type == answer->headers.end() ? std::nullopt : std::optional(type->second), c.contentType);
        EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), c.body);
    }
}

// A request of the page for one byte range of a local file, and what it got.
class RangeTask final : public platform::URLSchemeTask {
public:
    RangeTask(std::string url, std::string range) : url_(std::move(url)), range_(std::move(range)) {}
    const std::string& url() const override { return url_; }
    std::optional<std::string> requestHeader(std::string_view name) const override {
        // The loader sees the range and no other request header.
        return name == "Range" ? std::optional(range_) : std::nullopt;
    }
    void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 platform::ResponseBody body) override {
        // The body is handed over as a pointer and a size, so its bytes are copied into a string
        // while the call lasts.
        answer = {status, headers, std::string(reinterpret_cast<const char*>(body.data), body.size)};
    }
    // Records nothing: a task answered this way keeps an empty answer, and the ASSERT in the test
    // fails.
    void respondPlain(const std::string&, platform::ResponseBody) override {}

    struct Answer {
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };
    std::optional<Answer> answer;

private:
    std::string url_;
    std::string range_;
};

TEST_F(FilePlugin, ThePagesLoaderAnswersOneByteRangeOfALocalFile) {
    start();
    writeFile(documents() / "ten.wav", "0123456789");
    // Works on the registry of the plugin that start() has set up, so start() has to come first.
    PLDFilesystemURLProtocol loader(PLDFile::filePlugin()->fileSystemRegistry());
    // Both ends of an HTTP byte range are included, so 2-4 asks for three bytes, "234".
    auto part = std::make_shared<RangeTask>("pldfile://localhost/persistent/ten.wav", "bytes=2-4");
    auto beyond = std::make_shared<RangeTask>("pldfile://localhost/persistent/ten.wav", "bytes=10-");
    auto missing = std::make_shared<RangeTask>("pldfile://localhost/persistent/none.wav", "bytes=0-1");
    // The system would end the path at the NUL and read "ten.wav".
    auto cut = std::make_shared<RangeTask>("pldfile://localhost/persistent/ten.wav%00.png", "bytes=0-1");
    for (const auto& task : {part, beyond, missing, cut}) loader.startTask(task);
    sim.runUntilIdle();
    // Checked together before the answers are dereferenced below.
    ASSERT_TRUE(part->answer && beyond->answer && missing->answer && cut->answer);
    EXPECT_EQ(cut->answer->status, 404);
    EXPECT_EQ(cut->answer->body, "");
    EXPECT_EQ(part->answer->status, 206);
    EXPECT_EQ(part->answer->body, "234");
    // The whole list is compared, so the order counts and an additional header would fail the
    // test.
    EXPECT_EQ(part->answer->headers, (std::vector<std::pair<std::string, std::string>>{
                                         {"Cache-Control", "no-cache"},
                                         {"Content-Type", "audio/wav"},
                                         {"Accept-Ranges", "bytes"},
                                         {"Content-Range", "bytes 2-4/10"}}));
    EXPECT_EQ(beyond->answer->status, 416);
    EXPECT_EQ(beyond->answer->headers, (std::vector<std::pair<std::string, std::string>>{
                                           {"Cache-Control", "no-cache"}, {"Content-Range", "bytes */10"}}));
    EXPECT_EQ(missing->answer->status, 404);
    // Looking up the local path follows the same rules as loading, without a request: an unknown
    // file system or a name holding a NUL gives no path.
    EXPECT_EQ(loader.localFileFor("pldfile://localhost/persistent/ten.wav"), documents() / "ten.wav");
    EXPECT_EQ(loader.localFileFor("pldfile://localhost/nowhere/ten.wav"), std::nullopt);
    EXPECT_EQ(loader.localFileFor("pldfile://localhost/persistent/ten.wav%00.png"), std::nullopt);
}

TEST_F(FilePlugin, WorkInFlightWhenThePluginIsDisposedNeitherRacesNorAnswers) {
    start();
    writeFile(documents() / "a.txt", "a");
    constexpr int kReads = 20;
    for (int i = 0; i < kReads; ++i) {
        auto command = PLDInvokedUrlCommand::withArguments(
            Json::array({"pldfile://localhost/persistent/a.txt", "utf-8", 0, -1}), "r" + std::to_string(i), "File",
            "readAsText");
        // The platform is not drained between the commands, so reads can still be waiting or
        // running when the plugin is disposed.
        plugin->invokeAction("readAsText", *command);
    }
    // The plugin is disposed while the reads run: they took what they answer
    // through along when they were dispatched (the thread-sanitized run checks
    // that they never read the links cleared here), so each still answers once.
    plugin->dispose();
    sim.runUntilIdle();
    for (int i = 0; i < kReads; ++i) {
        // The ids are "r0" to "r19", given when the commands were made, so each read can be
        // matched with its own answer.
        const auto results = delegate->resultsFor("r" + std::to_string(i));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().message(), Json("a"));
    }
}

}  // namespace
}  // namespace pallad::test
