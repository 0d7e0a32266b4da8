/*
 * Checks that user defaults survive in a JSON file and that failures leave usable data behind.
 * Each successful change is on disk when the call returns, so tests open a second store on the
 * same path to see what was really saved. The atomic write is also tested by itself.
 */
#include "core/PLDUserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/Files.h"
#include "platform/sim/CapturingLogSink.h"
#include "support/TempBundle.h"

namespace pallad {
namespace {

// Counts directory entries, which shows up temporary files left next to the real one.
std::size_t filesIn(const std::filesystem::path& directory) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++n;
    return n;
}

TEST(PLDUserDefaults, ValuesOutliveTheStore) {
    test::TempDir dir;
    // The test does not create the Preferences directory; the store has to do so before its first
    // save.
    const auto file = dir.path() / "Preferences" / "defaults.json";
    {
        PLDUserDefaults defaults(file);
        EXPECT_TRUE(defaults.setObject("abc-123", "installationId"));
        EXPECT_TRUE(defaults.setObject(Json({{"count", 3}}), "badge"));
        EXPECT_TRUE(defaults.setObject(1, "gone"));
        EXPECT_TRUE(defaults.removeObjectForKey("gone"));
    }
    // Built after the first store is destroyed, so its values can only come from the file.
    PLDUserDefaults reopened(file);
    EXPECT_EQ(reopened.stringForKey("installationId"), "abc-123");
    EXPECT_EQ(reopened.objectForKey("badge"), Json({{"count", 3}}));
    EXPECT_FALSE(reopened.objectForKey("gone"));
    EXPECT_EQ(filesIn(file.parent_path()), 1u);  // no temporary file left behind
}

TEST(PLDUserDefaults, AValueThatCannotBeSavedLeavesTheStoreAsItWas) {
    test::TempDir dir;
    const auto file = dir.path() / "defaults.json";
    auto logs = platform::CapturingLogSink::install();
    PLDUserDefaults defaults(file);
    ASSERT_TRUE(defaults.setObject("kept", "a"));
    // JSON text cannot hold binary, so saving fails. The new value must then be dropped from
    // memory as well, or the store and its file would differ.
    EXPECT_FALSE(defaults.setObject(Json::binary({1, 2}), "b"));
    EXPECT_FALSE(defaults.objectForKey("b"));
    EXPECT_EQ(PLDUserDefaults(file).stringForKey("a"), "kept");
    platform::CapturingLogSink::uninstall();
}

TEST(PLDUserDefaults, ADamagedFileIsReportedKeptAsideAndDoesNotStopTheApp) {
    test::TempDir dir;
    const auto file = dir.path() / "defaults.json";
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before the store reads it.
    std::ofstream(file) << R"({"a": "half-writ)";
    auto logs = platform::CapturingLogSink::install();
    PLDUserDefaults defaults(file);
    EXPECT_FALSE(defaults.objectForKey("a"));
    EXPECT_TRUE(logs->contains("User defaults in " + file.string() + " are damaged"));
    // The damaged text is kept unchanged under a second name, so the next save cannot overwrite
    // it.
    EXPECT_EQ(readFile(dir.path() / "defaults.json.damaged"), R"({"a": "half-writ)");
    EXPECT_TRUE(defaults.setObject("new", "a"));
    EXPECT_EQ(PLDUserDefaults(file).stringForKey("a"), "new");
    platform::CapturingLogSink::uninstall();
}

TEST(AtomicWrite, ReplacesWholeOrNotAtAll) {
    test::TempDir dir;
    const auto file = dir.path() / "f.txt";
    // The function returns an error, so a false result means success.
    EXPECT_FALSE(writeFileAtomically(file, "first"));
    EXPECT_FALSE(writeFileAtomically(file, "second"));
    EXPECT_EQ(readFile(file), "second");
    // A directory that cannot be written leaves the file untouched.
    EXPECT_TRUE(writeFileAtomically(dir.path() / "missing" / "f.txt", "x"));
    // Only f.txt remains: the failed write neither created the missing directory nor left a
    // temporary file.
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace pallad
