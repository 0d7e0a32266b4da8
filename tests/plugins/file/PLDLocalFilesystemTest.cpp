/*
 * Exercises a file system rooted in a temporary directory, from path and URL mapping through
 * entries and MIME types to reads, writes, copies, moves and removals. The fixture holds the root
 * and the file system over it. A typical test plants a tree of files, calls an operation with a
 * URL made from a full path, then compares the answer and the whole tree left on disk. Helpers
 * turn answers given through a callback into return values, which works because the callback runs
 * before the call returns. Several tables run against one tree without a reset, so their rows
 * depend on their order.
 */
#include "PLDLocalFilesystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <map>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

namespace fs = std::filesystem;

using Answer = std::pair<PLDCommandStatus, Json>;

// A result without a message becomes JSON null, which is why tables write nullptr for an operation
// that answers with a status alone.
Answer answerOf(const PLDPluginResult& result) { return {result.status(), result.message().value_or(Json())}; }
Answer ioError(int code) { return {PLDCommandStatus_IO_EXCEPTION, code}; }
Answer error(int code) { return {PLDCommandStatus_ERROR, code}; }

// Every item under a directory: relative path to content, directories as
// "name/" to "".
using Tree = std::map<std::string, std::string>;

Tree treeOf(const fs::path& directory) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        const std::string relative = fs::relative(item.path(), directory).string();
        if (item.is_directory()) tree[relative + "/"] = "";
        else tree[relative] = readFile(item.path()).value_or("<unreadable>");
    }
    return tree;
}

// A key ending in a slash makes a directory; any other key makes a file after its parent
// directories. So "d/s/x" alone creates d and d/s too, while an empty directory has to be named,
// as in "e/".
void plant(const fs::path& directory, const Tree& tree) {
    for (const auto& [relative, content] : tree) {
        const fs::path path = directory / relative;
        fs::create_directories(relative.ends_with('/') ? path : path.parent_path());
        if (!relative.ends_with('/')) std::ofstream(path, std::ios::binary) << content;
    }
}

// The tree as planted, directories included.
Tree normalized(const Tree& tree) {
    // Planting and reading back adds the directories that a short tree leaves out: "d/s/x" comes
    // back with "d/" and "d/s/" as well, just as treeOf reports them for the real root.
    const TempDir scratch;
    plant(scratch.path(), tree);
    return treeOf(scratch.path());
}

// `expected`: a file error code answered as an I/O error, or fields of the
// entry answered OK.
void expectAnswer(const PLDPluginResult& result, const Json& expected) {
    if (expected.is_number()) {
        EXPECT_EQ(answerOf(result), ioError(expected.get<int>()));
        return;
    }
    ASSERT_EQ(result.status(), PLDCommandStatus_OK) << result.message().value_or(Json());
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(result.message().value()[key], value) << key;
}

Bytes bytesOf(std::string_view text) { return Bytes(std::vector<std::uint8_t>(text.begin(), text.end())); }

class PLDLocalFilesystemTest : public ::testing::Test {
protected:
    PLDLocalFilesystemTest() { fs::create_directory(root_); }

    // Goes through the encoding and parsing of URLforFullPath, so tests can write plain paths such
    // as "/a b.txt". The full path in the result may differ from the argument: "a.txt" becomes
    // "/a.txt".
    PLDFilesystemURL url(const std::string& fullPath) const { return files_.URLforFullPath(fullPath); }
    Tree tree() const { return treeOf(root_); }
    void plant(const Tree& tree) const { test::plant(root_, tree); }
    void reset(const Tree& tree) const {
        fs::remove_all(root_);
        fs::create_directory(root_);
        plant(tree);
    }

    // The callback writes to a local by reference, so it must run before copyFileToURL returns. If
    // it did not run, the caller would get a default-constructed result.
    PLDPluginResult transfer(const std::string& destination, const std::string& name, PLDFileSystem& from,
                             const PLDFilesystemURL& source, bool copy) {
        PLDPluginResult answer;
        files_.copyFileToURL(url(destination), name, from, source, copy,
                             [&](PLDPluginResult result) { answer = std::move(result); });
        return answer;
    }

    // The code starts at -1 so that a callback that did not run cannot pass for success, which is
    // 0.
    struct Read {
        std::optional<Bytes> data;
        std::string mimeType;
        int code = -1;
    };
    Read read(const std::string& fullPath, std::int64_t start, std::int64_t end) {
        Read answer;
        files_.readFileAtURL(url(fullPath), start, end, [&](std::optional<Bytes> data, std::string type, int code) {
            answer = {std::move(data), std::move(type), code};
        });
        return answer;
    }

    PLDPluginResult metadata(const std::string& fullPath) {
        PLDPluginResult answer;
        files_.getFileMetadataForURL(url(fullPath), [&](PLDPluginResult result) { answer = std::move(result); });
        return answer;
    }

    // Declaration order matters: root_ is computed from dir_ and files_ from root_, and members
    // are initialised in the order they are declared. The root directory itself is created
    // afterwards, in the constructor body.
    TempDir dir_;
    const fs::path root_ = dir_.path() / "root";
    PLDLocalFilesystem files_{"persistent", root_.string()};
};

// Path mapping

TEST(PLDLocalFilesystemPaths, NormalizeResolvesDotDotNeverAboveTheTop) {
    // Surplus ".." components are dropped at the top: in "a/../../b" the first removes a, the
    // second finds nothing left to remove, and b remains. Repeated and trailing slashes go, a
    // relative path stays relative, and "." components are kept. Names that merely contain two
    // dots, like "..a", are ordinary names.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/../../c", "/c"}, {"/../x", "/x"},   {"a/../../b", "b"}, {"/a/./b", "/a/./b"},
        {"//a//b/", "/a/b"},    {"", ""},          {"/", "/"},         {"..", ""},
        {"/a/..", "/"},         {"/a/b/..", "/a"}, {"/..a/b..", "/..a/b.."},
    };
    for (const auto& [path, normalized] : cases) EXPECT_EQ(PLDLocalFilesystem::normalizePath(path), normalized) << path;
}

TEST_F(PLDLocalFilesystemTest, FullPathsMapInsideTheRoot) {
    const std::string root = root_.string();
    // The query is cut off before ".." is resolved: "/a.txt?x=1/../../.." gives a.txt, where the
    // reverse order would climb to the root. "." must not count as a level, or "/a/./.." would end
    // at a. The last row passes a length because its literal holds a NUL; nothing behind the NUL
    // reaches the local path.
    const std::pair<std::string, std::string> cases[] = {
        {"", root},
        {"/", root},
        {"/a.txt", root + "/a.txt"},
        {"/dir/", root + "/dir"},
        {"/a.txt?x=1/../../..", root + "/a.txt"},
        {"/../../outside", root + "/outside"},
        {"/a/b/../../c", root + "/c"},
        {"/.", root},
        {"/a/./..", root},
        {"a.txt", root + "/a.txt"},
        {std::string("/..\0/x", 6), root},
    };
    for (const auto& [fullPath, local] : cases)
        EXPECT_EQ(files_.filesystemPathForFullPath(fullPath), local) << fullPath;
}

TEST_F(PLDLocalFilesystemTest, LocalPathsMapBackOnlyFromInsideTheRoot) {
    const std::string root = root_.string();
    // In "/a/./../../x" the first ".." removes a and the second leaves the root, so there is no
    // full path. Counting "." as a level would give "/x" instead. The root itself maps to the
    // empty full path, with or without its trailing slash.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {root, ""},
        {root + "/", ""},
        {root + "/dir/a b.txt", "/dir/a b.txt"},
        {root + "/dir/", "/dir"},
        {root + "2/x", std::nullopt},  // a sibling sharing the root's text
        {root + "/../x", std::nullopt},
        {root + "/a/./../../x", std::nullopt},
        {dir_.path().string(), std::nullopt},
        {"relative/x", std::nullopt},
    };
    for (const auto& [local, fullPath] : cases) EXPECT_EQ(files_.fullPathForFileSystemPath(local), fullPath) << local;

    const auto url = files_.URLforFilesystemPath(root + "/dir/a b.txt");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->url->absoluteString(), "pldfile://localhost/persistent/dir/a%20b.txt");
    EXPECT_FALSE(files_.URLforFilesystemPath(root + "2/x").has_value());
}

// With "/" as the root, plain joining would give "//etc/hosts", and cutting the root's text off a
// local path would lose the leading slash. Both directions need to treat this root specially.
TEST(PLDLocalFilesystemPaths, TheRootFileSystemReachesEverything) {
    const PLDLocalFilesystem everything("root", "/");
    EXPECT_EQ(everything.filesystemPathForFullPath(""), "/");
    EXPECT_EQ(everything.filesystemPathForFullPath("/etc/hosts"), "/etc/hosts");
    EXPECT_EQ(everything.filesystemPathForFullPath("/../etc/"), "/etc");
    EXPECT_EQ(everything.fullPathForFileSystemPath("/"), "");
    EXPECT_EQ(everything.fullPathForFileSystemPath("/etc/hosts"), "/etc/hosts");
}

TEST_F(PLDLocalFilesystemTest, URLsForFullPathsEncodeWhatMayNotStandInAURL) {
    struct Case {
        std::string fullPath;
        std::string text;
        std::string parsedFullPath;
    };
    // "%" and "#" are encoded so that they survive parsing: "/100%#1" becomes "/100%25%231" and
    // then itself again. "?" is left alone, so a query in a full path remains a query in the URL.
    // A path without a leading slash gains one, and the empty path is still empty after the round
    // trip.
    const Case cases[] = {
        {"/x y/ä.txt", "pldfile://localhost/persistent/x%20y/%C3%A4.txt", "/x y/ä.txt"},
        {"a.txt", "pldfile://localhost/persistent/a.txt", "/a.txt"},
        {"/a.txt?x=1", "pldfile://localhost/persistent/a.txt?x=1", "/a.txt?x=1"},
        {"/100%#1", "pldfile://localhost/persistent/100%25%231", "/100%#1"},
        {"", "pldfile://localhost/persistent/", ""},
    };
    for (const Case& c : cases) {
        const auto url = files_.URLforFullPath(c.fullPath);
        ASSERT_TRUE(url.url.has_value()) << c.fullPath;
        EXPECT_EQ(url.url->absoluteString(), c.text);
        EXPECT_EQ(url.fileSystemName, "persistent");
        EXPECT_EQ(url.fullPath, c.parsedFullPath);
    }
}

TEST_F(PLDLocalFilesystemTest, EncodedDotDotInAURLStaysInsideTheRoot) {
    // Parsing decodes the escapes to "/../../outside.txt", so ".." first appears after the URL has
    // been read. The write drops both at the top, and the file lands directly in the root.
    const auto escaping = PLDFilesystemURL::fileSystemURLWithString(
        "pldfile://localhost/persistent/%2e%2e/%2E%2E/outside.txt");
    EXPECT_EQ(answerOf(files_.writeToFileAtURL(escaping, bytesOf("x"), false)), Answer(PLDCommandStatus_OK, 1));
    EXPECT_EQ(tree(), (Tree{{"outside.txt", "x"}}));
    EXPECT_EQ(treeOf(dir_.path()).count("outside.txt"), 0u);
}

// Entries and MIME types

TEST_F(PLDLocalFilesystemTest, EntriesNameTheItemAndItsNativeURL) {
    plant({{"d/", ""}, {"a b.txt", "x"}});
    const std::string base = "file://" + root_.string();
    struct Case {
        std::string fullPath;
        bool isDirectory;
        Json entry;
    };
    // A directory's full path ends in a slash in its entry. The query stays in fullPath but is
    // left out of name and nativeURL. The name is the last component of the path as given, hence
    // "/" for "/" and "" for "", though both have the full path "/".
    const Case cases[] = {
        {"/d", true, {{"isFile", false}, {"isDirectory", true}, {"name", "d"}, {"fullPath", "/d/"},
                      {"filesystemName", "persistent"}, {"nativeURL", base + "/d/"}}},
        {"/a b.txt?x=1", false, {{"isFile", true}, {"isDirectory", false}, {"name", "a b.txt"},
                                 {"fullPath", "/a b.txt?x=1"}, {"filesystemName", "persistent"},
                                 {"nativeURL", base + "/a%20b.txt"}}},
        {"/", true, {{"isFile", false}, {"isDirectory", true}, {"name", "/"}, {"fullPath", "/"},
                     {"filesystemName", "persistent"}, {"nativeURL", base + "/"}}},
        {"", true, {{"isFile", false}, {"isDirectory", true}, {"name", ""}, {"fullPath", "/"},
                    {"filesystemName", "persistent"}, {"nativeURL", base + "/"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(files_.makeEntryForPath(c.fullPath, c.isDirectory), c.entry) << c.fullPath;

    files_.setUrlTransformer([](const URL& url) { return *URL::parse("https://app/_file_" + url.path()); });
    EXPECT_EQ(files_.makeEntryForPath("/d", true)["nativeURL"], "https://app/_file_" + root_.string() + "/d/");
}

// The kind is read from the disk here, whereas makeEntryForPath takes it as an argument. A missing
// item is an error result from one method and a null entry from the other.
TEST_F(PLDLocalFilesystemTest, EntryForLocalURIFindsWhatExists) {
    plant({{"d/", ""}, {"a.txt", "x"}});
    EXPECT_EQ(files_.entryForLocalURI(url("/d")).message().value()["isDirectory"], true);
    EXPECT_EQ(files_.entryForLocalURI(url("/a.txt")).message().value()["isFile"], true);
    EXPECT_EQ(answerOf(files_.entryForLocalURI(url("/gone"))), ioError(NOT_FOUND_ERR));
    EXPECT_TRUE(files_.makeEntryForLocalURL(url("/gone")).is_null());
}

TEST_F(PLDLocalFilesystemTest, MimeTypesComeFromTheExtension) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/a.txt", "text/plain"}, {"/A.PNG", "image/png"}, {"/a.xwav", "audio/wav"}, {"/a.scss", "text/css"},
        {"/a.m4ax", "audio/mp4"}, {"/a.unknown", std::nullopt}, {"/noextension", std::nullopt},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(PLDLocalFilesystem::getMimeTypeFromPath(path), type) << path;

    plant({{"a.unknown", ""}, {"a.txt", ""}});
    // Unlike getMimeTypeFromPath, which goes by the text alone, this needs the item to exist. An
    // unknown extension falls back to application/octet-stream, while a missing file gives nullopt
    // even though .txt is known.
    EXPECT_EQ(files_.mimeTypeForFileAtPath((root_ / "a.unknown").string()), "application/octet-stream");
    EXPECT_EQ(files_.mimeTypeForFileAtPath((root_ / "a.txt").string()), "text/plain");
    EXPECT_EQ(files_.mimeTypeForFileAtPath((root_ / "gone.txt").string()), std::nullopt);
}

// Operations

TEST_F(PLDLocalFilesystemTest, GetFileFollowsTheCreateExclusiveAndKindRules) {
    plant({{"a.txt", "A"}, {"d/", ""}});
    struct Case {
        std::string directory;
        std::string requested;
        Json options;
        Json expected;  // a file error code, or the expected fields of the entry
    };
    // Flags count as set for true and for non-zero numbers such as 1 or 1.5, but not for the
    // string "true". With create just the last component is made, so "missing/sub" aborts. A
    // leading slash in the requested path still starts at the given directory. ".." is resolved as
    // text: "sub/../x.txt" needs no sub, and "../../../d2" from "/d" stops at the root.
    const Case cases[] = {
        {"", "missing.txt", Json::object(), NOT_FOUND_ERR},
        {"", "missing.txt", {{"create", "true"}}, NOT_FOUND_ERR},
        {"", "missing.txt", {{"create", 0}}, NOT_FOUND_ERR},
        {"", "new.txt", {{"create", true}}, {{"fullPath", "/new.txt"}, {"isFile", true}}},
        {"", "a.txt", {{"create", 1}, {"exclusive", 1}}, PATH_EXISTS_ERR},
        {"", "a.txt", {{"create", true}, {"exclusive", false}}, {{"fullPath", "/a.txt"}, {"isFile", true}}},
        {"", "d", Json::object(), TYPE_MISMATCH_ERR},
        {"", "a.txt", {{"getDir", true}}, TYPE_MISMATCH_ERR},
        {"", "d", {{"create", true}}, {{"fullPath", "/d"}, {"isFile", true}}},
        {"", "d", {{"getDir", 1.5}}, {{"fullPath", "/d/"}, {"isDirectory", true}}},
        {"", "new-dir", {{"create", true}, {"getDir", true}}, {{"fullPath", "/new-dir/"}, {"isDirectory", true}}},
        {"", "missing/sub", {{"create", true}, {"getDir", true}}, ABORT_ERR},
        {"", "x:y", {{"create", true}}, ENCODING_ERR},
        {"", "sub/../x.txt", {{"create", true}}, {{"fullPath", "/x.txt"}}},
        {"", "../../up.txt", {{"create", true}}, {{"fullPath", "/up.txt"}}},
        {"/d", "/inner.txt", {{"create", true}}, {{"fullPath", "/d/inner.txt"}}},
        {"/d", "../../../d2", {{"create", true}, {"getDir", true}}, {{"fullPath", "/d2/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " + " + c.requested + " " + c.options.dump());
        expectAnswer(files_.getFileForURL(url(c.directory), c.requested, c.options), c.expected);
    }
    // The rows share one tree, so this also shows that the failed rows created nothing and that
    // create left the content "A" of an existing file alone.
    EXPECT_EQ(tree(), (Tree{{"a.txt", "A"},
                            {"d/", ""},
                            {"d/inner.txt", ""},
                            {"d2/", ""},
                            {"new-dir/", ""},
                            {"new.txt", ""},
                            {"up.txt", ""},
                            {"x.txt", ""}}));
    EXPECT_EQ(treeOf(dir_.path()).count("up.txt"), 0u);
}

TEST_F(PLDLocalFilesystemTest, ParentIsTheContainingDirectoryOrTheRoot) {
    plant({{"d/inner.txt", ""}, {"a.txt", ""}});
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"/a.txt", "/", ""},
        {"/d/inner.txt", "/d/", "d"},
        {"/d/", "/", ""},
        {"", "/", ""},
        {"/d/../a.txt", "/", ""},
    };
    for (const auto& [fullPath, parent, name] : cases) {
        const auto result = files_.getParentForURL(url(fullPath));
        ASSERT_EQ(result.status(), PLDCommandStatus_OK) << fullPath;
        EXPECT_EQ(result.message().value()["fullPath"], parent) << fullPath;
        EXPECT_EQ(result.message().value()["name"], name) << fullPath;
        EXPECT_EQ(result.message().value()["isDirectory"], true) << fullPath;
    }
    EXPECT_EQ(answerOf(files_.getParentForURL(url("/gone/x.txt"))), ioError(NOT_FOUND_ERR));
}

TEST_F(PLDLocalFilesystemTest, MetadataDescribesTheItemAtOnce) {
    plant({{"a.txt", "hello"}, {"d/", ""}});
    // The first element is the access time, the second the modification time. 1700000000 s and
    // 250,000,000 ns make the 1700000000250 ms expected below, so a fraction of a second lost on
    // the way would show.
    const timespec times[2] = {{1700000000, 250'000'000}, {1700000000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "a.txt").c_str(), times, 0), 0);

    EXPECT_EQ(metadata("/a.txt").message(), (Json{{"fullPath", "/a.txt"},
                                                  {"type", "text/plain"},
                                                  {"name", "a.txt"},
                                                  {"size", 5},
                                                  {"lastModifiedDate", 1700000000250.0}}));
    const auto directory = metadata("/d").message().value();
    EXPECT_EQ(directory["size"], 0);
    EXPECT_EQ(directory["type"], "application/octet-stream");
    EXPECT_GT(directory["lastModifiedDate"].get<double>(), 0);
    // Metadata failures carry the ERROR status, where entryForLocalURI answers IO_EXCEPTION. For a
    // path below a regular file the system reports ENOTDIR instead of ENOENT; both are answered as
    // not found.
    EXPECT_EQ(answerOf(metadata("/gone")), error(NOT_FOUND_ERR));
    EXPECT_EQ(answerOf(metadata("/a.txt/below")), error(NOT_FOUND_ERR));
}

TEST_F(PLDLocalFilesystemTest, ReadsTheRequestedRange) {
    plant({{"a.txt", "abcdefg"}, {"empty.txt", ""}, {"d/", ""}, {"data.unknown", "xy"}});
    // The end is exclusive: 2 to 5 gives three bytes. An end below the start, -1 included, means
    // the end of the file. An end past the file is cut to its size, and a start past it gives
    // empty data, not an error.
    const std::tuple<std::int64_t, std::int64_t, std::string> cases[] = {
        {2, 5, "cde"},      {2, -1, "cdefg"}, {0, -1, "abcdefg"}, {5, 2, "fg"},
        {0, 100, "abcdefg"}, {10, -1, ""},    {3, 3, ""},
        {-3, 2, "abcde"},  // from the first byte, still end minus start bytes
    };
    for (const auto& [start, end, text] : cases) {
        const Read answer = read("/a.txt", start, end);
        EXPECT_EQ(answer.data, bytesOf(text)) << start << ".." << end;
        EXPECT_EQ(answer.mimeType, "text/plain");
        EXPECT_EQ(answer.code, 0);
    }
    // Empty content is a present but empty value with code 0; nullopt is kept for failure.
    const Read empty = read("/empty.txt", 0, -1);
    EXPECT_EQ(empty.data, Bytes());
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(read("/data.unknown", 0, -1).mimeType, "*/*");
    for (const std::string failing : {"/gone.txt", "/d"}) {
        const Read answer = read(failing, 0, -1);
        EXPECT_FALSE(answer.data.has_value()) << failing;
        EXPECT_EQ(answer.code, NOT_FOUND_ERR) << failing;
    }
}

TEST_F(PLDLocalFilesystemTest, WritesReplaceOrAppendAndFailuresLeaveNothingBehind) {
    plant({{"d/kept.txt", "k"}});
    struct Case {
        std::string fullPath;
        std::string data;
        bool append;
        Answer expected;
    };
    // The number answered is what this call wrote, not the file's length: appending "de" to "abc"
    // answers 2 while the file grows to 5. Append creates a missing file, but a missing parent
    // directory is an error.
    const Case cases[] = {
        {"/a.txt", "abc", false, {PLDCommandStatus_OK, 3}},
        {"/a.txt", "de", true, {PLDCommandStatus_OK, 2}},
        {"/b.txt", "new", true, {PLDCommandStatus_OK, 3}},
        {"/b.txt", "x", false, {PLDCommandStatus_OK, 1}},
        {"/empty.txt", "", false, {PLDCommandStatus_OK, 0}},
        {"/missing/a.txt", "abc", false, error(INVALID_MODIFICATION_ERR)},
        {"/d", "abc", false, error(INVALID_MODIFICATION_ERR)},
        {"/d", "abc", true, error(INVALID_MODIFICATION_ERR)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerOf(files_.writeToFileAtURL(url(c.fullPath), bytesOf(c.data), c.append)), c.expected)
            << c.fullPath << " " << c.data;
    // The exact comparison would also show temporary files left by the failed rows, and it shows
    // that an empty write still creates its file.
    EXPECT_EQ(tree(), (Tree{{"a.txt", "abcde"}, {"b.txt", "x"}, {"d/", ""}, {"d/kept.txt", "k"}}));
    EXPECT_EQ(answerOf(files_.writeToFileAtURL(PLDFilesystemURL{}, bytesOf("x"), false)), error(NOT_FOUND_ERR));
}

TEST_F(PLDLocalFilesystemTest, AReplacingWriteThroughALinkReplacesItsTarget) {
    plant({{"target.txt", "old"}});
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave target.txt old, so a replacing write has to follow the link first. The checks below
    // cover both halves.
    fs::create_symlink(root_ / "target.txt", root_ / "link.txt");
    EXPECT_EQ(answerOf(files_.writeToFileAtURL(url("/link.txt"), bytesOf("new"), false)),
              Answer(PLDCommandStatus_OK, 3));
    EXPECT_TRUE(fs::is_symlink(root_ / "link.txt"));
    EXPECT_EQ(readFile(root_ / "target.txt"), "new");
}

TEST_F(PLDLocalFilesystemTest, TruncateSetsTheLengthOfAnExistingFile) {
    plant({{"a.txt", "abc"}, {"d/", ""}});
    EXPECT_EQ(answerOf(files_.truncateFileAtURL(url("/a.txt"), 5)), Answer(PLDCommandStatus_OK, 5));
    // Growing pads with zero bytes. The explicit length keeps the two NULs in the expected string,
    // which would otherwise end at the first.
    EXPECT_EQ(readFile(root_ / "a.txt"), std::string("abc\0\0", 5));
    EXPECT_EQ(answerOf(files_.truncateFileAtURL(url("/a.txt"), 1)), Answer(PLDCommandStatus_OK, 1));
    EXPECT_EQ(readFile(root_ / "a.txt"), "a");
    // A missing file or a directory is answered OK with length 0 and nothing is created, so the
    // status alone does not tell a caller that a size was set.
    EXPECT_EQ(answerOf(files_.truncateFileAtURL(url("/gone.txt"), 3)), Answer(PLDCommandStatus_OK, 0));
    EXPECT_EQ(answerOf(files_.truncateFileAtURL(url("/d"), 3)), Answer(PLDCommandStatus_OK, 0));
    EXPECT_EQ(tree(), (Tree{{"a.txt", "a"}, {"d/", ""}}));
}

TEST_F(PLDLocalFilesystemTest, ReadEntriesListsOneLevelHiddenIncluded) {
    plant({{"a.txt", ""}, {".hidden", ""}, {"d/inner.txt", ""}});
    // Collects into a map because a directory is listed in no fixed order. The status check is
    // non-fatal since ASSERT_EQ needs a function that returns void.
    auto fullPathsIn = [&](const std::string& directory) {
        const auto result = files_.readEntriesAtURL(url(directory));
        EXPECT_EQ(result.status(), PLDCommandStatus_OK);
        std::map<std::string, bool> listed;
        for (const auto& entry : result.message().value())
            listed[entry["fullPath"].get<std::string>()] = entry["isDirectory"].get<bool>();
        return listed;
    };
    EXPECT_EQ(fullPathsIn(""), (std::map<std::string, bool>{{"/.hidden", false}, {"/a.txt", false}, {"/d/", true}}));
    EXPECT_EQ(fullPathsIn("/d/"), (std::map<std::string, bool>{{"/d/inner.txt", false}}));
    EXPECT_EQ(answerOf(files_.readEntriesAtURL(url("/gone"))), ioError(NOT_FOUND_ERR));
    EXPECT_EQ(answerOf(files_.readEntriesAtURL(url("/a.txt"))), ioError(NOT_FOUND_ERR));
}

TEST_F(PLDLocalFilesystemTest, RemoveTakesOnlyFilesAndEmptyDirectories) {
    plant({{"a.txt", ""}, {"empty/", ""}, {"d/inner.txt", ""}});
    // Rows run in order. By the last one the root still holds d, so "/d/..", which resolves to the
    // root, gets the same answer as the non-empty "/d".
    const std::pair<std::string, Answer> cases[] = {
        {"/a.txt", {PLDCommandStatus_OK, nullptr}},
        {"/empty", {PLDCommandStatus_OK, nullptr}},
        {"/d", ioError(INVALID_MODIFICATION_ERR)},
        {"/gone", ioError(NOT_FOUND_ERR)},
        {"/d/..", ioError(INVALID_MODIFICATION_ERR)},
    };
    for (const auto& [fullPath, expected] : cases)
        EXPECT_EQ(answerOf(files_.removeFileAtURL(url(fullPath))), expected) << fullPath;
    EXPECT_EQ(tree(), (Tree{{"d/", ""}, {"d/inner.txt", ""}}));
}

TEST_F(PLDLocalFilesystemTest, RecursiveRemoveTakesEverythingButTheRoot) {
    plant({{"d/sub/inner.txt", ""}, {"a.txt", ""}});
    // The root is recognised after the path is resolved, so "", "/d/.." and "/." are refused
    // alike. The second "/d" is not found because the first removed it.
    const std::pair<std::string, Answer> cases[] = {
        {"", ioError(NO_MODIFICATION_ALLOWED_ERR)},
        {"/d/..", ioError(NO_MODIFICATION_ALLOWED_ERR)},
        {"/.", ioError(NO_MODIFICATION_ALLOWED_ERR)},
        {"/d", {PLDCommandStatus_OK, nullptr}},
        {"/d", ioError(NOT_FOUND_ERR)},
    };
    for (const auto& [fullPath, expected] : cases)
        EXPECT_EQ(answerOf(files_.recursiveRemoveFileAtURL(url(fullPath))), expected) << fullPath;
    const auto encoded = PLDFilesystemURL::fileSystemURLWithString("pldfile://localhost/persistent/%2e%2e");
    EXPECT_EQ(answerOf(files_.recursiveRemoveFileAtURL(encoded)), ioError(NO_MODIFICATION_ALLOWED_ERR));
    EXPECT_EQ(tree(), (Tree{{"a.txt", ""}}));
}

TEST_F(PLDLocalFilesystemTest, CopyAndMoveOntoEveryKindOfTarget) {
    struct Case {
        std::string what;
        bool copy;
        Tree before;
        std::string source;
        std::string destination;
        std::string name;
        Json expected;
        Tree after;
    };
    const Tree file{{"a.txt", "A"}};
    const Tree twoFiles{{"a.txt", "A"}, {"b.txt", "B"}};
    const Tree dirAndEmpty{{"d/x", "X"}, {"e/", ""}};
    const Tree dirAndFull{{"d/x", "X"}, {"e/y", "Y"}};
    const Tree dirAndFile{{"d/x", "X"}, {"b", "B"}};
    const Tree fileAndEmpty{{"a.txt", "A"}, {"e/", ""}};
    // A copy does not replace an existing target. A move does, but just a file by a file or an
    // empty directory by a directory. The new name must be a single component, so "", ".." and
    // "../a.txt" are refused even where they would resolve inside the root. Neither operation may
    // put a directory below itself; that check has to compare whole components, since "/d2/c"
    // begins with the text "/d" without lying in it.
    const Case cases[] = {
        {"copy onto itself", true, file, "/a.txt", "", "a.txt", INVALID_MODIFICATION_ERR, file},
        {"move onto itself", false, file, "/a.txt", "", "a.txt", INVALID_MODIFICATION_ERR, file},
        {"copy dir into itself", true, dirAndEmpty, "/d", "/d", "sub", INVALID_MODIFICATION_ERR, dirAndEmpty},
        {"move dir into itself", false, dirAndEmpty, "/d", "/d", "sub", INVALID_MODIFICATION_ERR, dirAndEmpty},
        {"copy onto an existing file", true, twoFiles, "/a.txt", "", "b.txt", PATH_EXISTS_ERR, twoFiles},
        {"copy onto an existing dir", true, fileAndEmpty, "/a.txt", "", "e", PATH_EXISTS_ERR, fileAndEmpty},
        {"copy dir onto a file", true, dirAndFile, "/d", "", "b", INVALID_MODIFICATION_ERR, dirAndFile},
        {"move dir onto a file", false, dirAndFile, "/d", "", "b", INVALID_MODIFICATION_ERR, dirAndFile},
        {"move file onto an empty dir", false, fileAndEmpty, "/a.txt", "", "e", INVALID_MODIFICATION_ERR,
         fileAndEmpty},
        {"move dir onto a full dir", false, dirAndFull, "/d", "", "e", INVALID_MODIFICATION_ERR, dirAndFull},
        {"name \"..\"", true, file, "/a.txt", "", "..", INVALID_MODIFICATION_ERR, file},
        {"name with a slash", false, file, "/a.txt", "", "../a.txt", INVALID_MODIFICATION_ERR, file},
        {"empty name", true, file, "/a.txt", "", "", INVALID_MODIFICATION_ERR, file},
        {"missing source", true, file, "/gone", "", "x", NOT_FOUND_ERR, file},
        {"missing destination", true, file, "/a.txt", "/gone", "x", NOT_FOUND_ERR, file},
        {"moving the root", false, file, "", "/", "x", NO_MODIFICATION_ALLOWED_ERR, file},
        {"copy file", true, file, "/a.txt", "", "c.txt", {{"fullPath", "/c.txt"}, {"isFile", true}},
         {{"a.txt", "A"}, {"c.txt", "A"}}},
        {"move file onto a file", false, twoFiles, "/a.txt", "", "b.txt", {{"fullPath", "/b.txt"}, {"isFile", true}},
         {{"b.txt", "A"}}},
        {"move dir onto an empty dir", false, dirAndEmpty, "/d", "", "e",
         {{"fullPath", "/e/"}, {"isDirectory", true}}, {{"e/x", "X"}}},
        {"move dir elsewhere", false, {{"d/s/x", "X"}, {"t/", ""}}, "/d", "/t", "d",
         {{"fullPath", "/t/d/"}, {"isDirectory", true}}, {{"t/d/s/x", "X"}}},
        {"copy dir beside itself", true, {{"d/s/x", "X"}}, "/d", "", "d-copy", {{"fullPath", "/d-copy/"}},
         {{"d/s/x", "X"}, {"d-copy/s/x", "X"}}},
        {"copy dir into a sibling sharing its name", true, {{"d/x", "X"}, {"d2/", ""}}, "/d", "/d2", "c",
         {{"fullPath", "/d2/c/"}}, {{"d/x", "X"}, {"d2/c/x", "X"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from its own tree because moves change it. For the refused rows `after`
        // equals `before`, so a half-done operation would fail the comparison.
        reset(c.before);
        expectAnswer(transfer(c.destination, c.name, files_, url(c.source), c.copy), c.expected);
        EXPECT_EQ(tree(), normalized(c.after));
    }
}

// Answers the bytes it was made with, or fails with a code.
class ByteSource final : public PLDFileSystem {
public:
    explicit ByteSource(std::optional<std::string> content) : PLDFileSystem("bytes"), content_(std::move(content)) {}

    void readFileAtURL(const PLDFilesystemURL&, std::int64_t, std::int64_t, PLDReadCallback callback) override {
        if (content_) callback(bytesOf(*content_), "text/plain", 0);
        else callback(std::nullopt, "text/plain", NOT_READABLE_ERR);
    }

    // The remaining overrides are placeholders. The tests use this class as the source of a copy
    // or move, and what they check comes from readFileAtURL. As a destination it would not do,
    // since its copyFileToURL never calls the callback.
    PLDPluginResult entryForLocalURI(const PLDFilesystemURL&) override { return {}; }
    PLDPluginResult getFileForURL(const PLDFilesystemURL&, const std::string&, const Json&) override { return {}; }
    PLDPluginResult getParentForURL(const PLDFilesystemURL&) override { return {}; }
    PLDPluginResult setMetadataForURL(const PLDFilesystemURL&, const Json&) override { return {}; }
    PLDPluginResult removeFileAtURL(const PLDFilesystemURL&) override { return {}; }
    PLDPluginResult recursiveRemoveFileAtURL(const PLDFilesystemURL&) override { return {}; }
    PLDPluginResult readEntriesAtURL(const PLDFilesystemURL&) override { return {}; }
    PLDPluginResult truncateFileAtURL(const PLDFilesystemURL&, std::uint64_t) override { return {}; }
    PLDPluginResult writeToFileAtURL(const PLDFilesystemURL&, const Bytes&, bool) override { return {}; }
    PLDPluginResult writeToFileAtURLFromPosition(const PLDFilesystemURL&, const Bytes&, std::uint64_t) override {
        return {};
    }
    void copyFileToURL(const PLDFilesystemURL&, const std::string&, PLDFileSystem&, const PLDFilesystemURL&, bool,
                       PLDResultCallback) override {}
    void getFileMetadataForURL(const PLDFilesystemURL&, PLDResultCallback) override {}
    Json makeEntryForLocalURL(const PLDFilesystemURL&) override { return nullptr; }
    Json makeEntryForPath(const std::string&, bool) override { return nullptr; }

private:
    std::optional<std::string> content_;
};

TEST_F(PLDLocalFilesystemTest, CopyFromAnotherKindOfFileSystemWritesItsBytes) {
    plant({{"d/", ""}, {"old.txt", "old"}});
    const auto source = PLDFilesystemURL::fileSystemURLWithString("assets-library://asset/a.JPG?id=1");
    ByteSource bytes("picture");
    for (const bool copy : {true, false}) {
        expectAnswer(transfer("/d", copy ? "a.jpg" : "b.jpg", bytes, source, copy),
                     {{"fullPath", copy ? "/d/a.jpg" : "/d/b.jpg"}, {"isFile", true}});
    }
    // Between local file systems a copy refuses an existing target; bytes from another kind of
    // file system replace it.
    expectAnswer(transfer("", "old.txt", bytes, source, true), {{"fullPath", "/old.txt"}});
    ByteSource failing(std::nullopt);
    // The source's own error code is passed on, and the tree below shows that no c.jpg is left
    // from the attempt.
    expectAnswer(transfer("/d", "c.jpg", failing, source, true), NOT_READABLE_ERR);
    EXPECT_EQ(tree(), normalized({{"d/a.jpg", "picture"}, {"d/b.jpg", "picture"}, {"old.txt", "picture"}}));
}

TEST_F(PLDLocalFilesystemTest, MoveAcrossDevicesCopiesThenRemoves) {
    // mkdtemp fills in the X characters in place, so the buffer must be writable, and otherRoot is
    // taken from it afterwards.
    std::string pattern = "/dev/shm/pallad-test-XXXXXX";
    struct stat shm {}, here {};
    // A rename cannot cross devices, so the test needs a second one. Short-circuiting leaves
    // mkdtemp for last, after the device check, so a skipped test leaves no directory behind.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root_.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        !::mkdtemp(pattern.data()))
        GTEST_SKIP() << "no second device to move from";
    const fs::path otherRoot = pattern;
    // Removes the second root on leaving the test, also after a fatal failure. It refers to
    // otherRoot, which is declared earlier and so outlives it.
    const struct Cleanup {
        const fs::path& path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{otherRoot};
    PLDLocalFilesystem other("temporary", otherRoot.string());
    test::plant(otherRoot, {{"a.txt", "A"}, {"d/s/x", "X"}});
    plant({{"b.txt", "B"}});

    expectAnswer(transfer("", "b.txt", other, other.URLforFullPath("/a.txt"), false), {{"fullPath", "/b.txt"}});
    expectAnswer(transfer("", "d", other, other.URLforFullPath("/d"), false), {{"fullPath", "/d/"}});
    EXPECT_EQ(tree(), normalized({{"b.txt", "A"}, {"d/s/x", "X"}}));
    EXPECT_EQ(treeOf(otherRoot), Tree());
}

TEST_F(PLDLocalFilesystemTest, BackupMetadataMarksTheItem) {
    plant({{"a.txt", ""}});
    const std::string path = (root_ / "a.txt").string();
    // Reads the attribute straight from the file instead of asking the file system under test. The
    // value has no terminating NUL, hence the size. A negative size is taken as no mark; a value
    // longer than the 8 bytes would give that too.
    auto mark = [&]() -> std::optional<std::string> {
        char value[8];
        const ssize_t size = ::getxattr(path.c_str(), "user.pallad.exclude-from-backup", value, sizeof value);
        if (size < 0) return std::nullopt;
        return std::string(value, static_cast<std::size_t>(size));
    };
    const std::string key = "com.apple.MobileBackup";
    struct Case {
        Json metadata;
        PLDCommandStatus status;
        std::optional<std::string> mark;
    };
    // Rows build on each other. Clearing twice shows that removing an absent mark is no error. The
    // two refused rows follow a set mark, so its survival shows that they changed nothing.
    // Booleans work like 1 and 0.
    const Case cases[] = {
        {{{key, 1}}, PLDCommandStatus_OK, "1"},
        {{{key, 0}}, PLDCommandStatus_OK, std::nullopt},
        {{{key, 0}}, PLDCommandStatus_OK, std::nullopt},
        {{{key, true}}, PLDCommandStatus_OK, "1"},
        {{{key, "no"}}, PLDCommandStatus_ERROR, "1"},
        {{{"other", 0}}, PLDCommandStatus_ERROR, "1"},
        {{{key, false}}, PLDCommandStatus_OK, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = files_.setMetadataForURL(url("/a.txt"), c.metadata);
        EXPECT_EQ(answerOf(result), Answer(c.status, nullptr)) << c.metadata.dump();
        EXPECT_EQ(mark(), c.mark) << c.metadata.dump();
    }
    EXPECT_EQ(files_.setMetadataForURL(url("/gone"), {{key, 1}}).status(), PLDCommandStatus_ERROR);
}

TEST_F(PLDLocalFilesystemTest, ConcurrentWritesAndCopiesLeaveWholeFiles) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    // The letter tells the thread and the length tells the round, so a file mixed from two writes
    // or left from an earlier round differs from the expected text. Thread 1 in round 39 writes
    // 'b' 1039 times.
    auto contentOf = [](int thread, int round) { return std::string(1000 + round, static_cast<char>('a' + thread)); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run; files_ is shared
        // by them all.
        threads.emplace_back([&, t] {
            const std::string name = "f" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                const Bytes content = bytesOf(contentOf(t, round));
                EXPECT_EQ(files_.writeToFileAtURL(url("/" + name), content, false).status(), PLDCommandStatus_OK);
                // The order lets each step succeed: the move replaces the "-moved" file of the
                // previous round and frees the old name, which the copy needs because it does not
                // replace an existing file.
                EXPECT_EQ(transfer("", name + "-moved", files_, url("/" + name), false).status(), PLDCommandStatus_OK);
                EXPECT_EQ(transfer("", name, files_, url("/" + name + "-moved"), true).status(), PLDCommandStatus_OK);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Tree expected;
    for (int t = 0; t < kThreads; ++t) {
        expected["f" + std::to_string(t)] = contentOf(t, kRounds - 1);
        expected["f" + std::to_string(t) + "-moved"] = contentOf(t, kRounds - 1);
    }
    // Each thread has its own names, so the final state is the same however the threads
    // interleave. Equality also rules out temporary files left in the root.
    EXPECT_EQ(tree(), expected);
}

}  // namespace
}  // namespace pallad::test
