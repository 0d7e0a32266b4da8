/*
 * Checks how files reach the disk by way of a temporary one: the permissions they end up with, the
 * descriptor held open meanwhile, and how a new file finds an unused name. Each test works in its
 * own temporary folder and looks at the outcome through stat, /proc or the directory listing. The
 * umask belongs to the whole process, so a test that changes it puts the old value back on
 * leaving.
 */
#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/ScopeExit.h"
#include "support/TempBundle.h"

namespace pallad {
namespace {

namespace fs = std::filesystem;

mode_t permissionsOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits, so the result compares directly with modes such as 0640.
    return status.st_mode & 07777;
}

TEST(AtomicWrite, FilesGetThePermissionsOfAPlainWrite) {
    test::TempDir dir;
    const mode_t previous = ::umask(027);
    const ScopeExit restore([previous] { ::umask(previous); });

    const auto created = dir.path() / "new.txt";
    EXPECT_FALSE(writeFileAtomically(created, "a"));
    // A plain write asks for 0666 and the umask takes its bits away: 0666 & ~027 is 0640.
    EXPECT_EQ(permissionsOf(created), 0640u);

    const auto replaced = dir.path() / "shared.txt";
    EXPECT_FALSE(writeFileAtomically(replaced, "a"));
    ASSERT_EQ(::chmod(replaced.c_str(), 0604), 0);
    EXPECT_FALSE(writeFileAtomically(replaced, "b"));
    // The replaced file's own mode survives. A file created afresh under this umask would show
    // 0640 instead.
    EXPECT_EQ(permissionsOf(replaced), 0604u);
}

TEST(AtomicWrite, SecretsAreTheOwnersAloneWhateverTheUmaskOrTheFileTheyReplace) {
    test::TempDir dir;
    const mode_t previous = ::umask(0);
    const ScopeExit restore([previous] { ::umask(previous); });
    const auto secret = dir.path() / "secret.json";
    EXPECT_FALSE(writeFileAtomically(secret, "a"));
    ASSERT_EQ(::chmod(secret.c_str(), 0644), 0);
    EXPECT_FALSE(writeFileAtomically(secret, "b", AtomicFileWriter::Access::OwnerOnly));
    // Neither the umask of 0 nor the old mode 0644 could lead to 0600, so it has to come from
    // OwnerOnly.
    EXPECT_EQ(permissionsOf(secret), 0600u);
}

TEST(AtomicWrite, TheTemporaryFileIsClosedOnExec) {
    test::TempDir dir;
    AtomicFileWriter writer(dir.path() / "f.txt");
    ASSERT_FALSE(writer.open());
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = fs::read_symlink(entry.path(), error);
        // Links in /proc show resolved paths, so the folder is made canonical before comparing.
        if (error || target.parent_path() != fs::canonical(dir.path()) || !target.filename().string().starts_with(".f.txt.")) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ++found;
    }
    // Without this count the test would pass even if the name prefix matched no descriptor and
    // nothing was checked.
    EXPECT_EQ(found, 1);
}

TEST(NewFile, TakesTheFirstFreeNameAndNeverReplacesOne) {
    test::TempDir dir;
    const mode_t previous = ::umask(027);
    const ScopeExit restore([previous] { ::umask(previous); });
    // Taking photo-2.jpg beforehand puts a gap in the numbering: the three writes below get
    // photo.jpg, photo-3.jpg and photo-4.jpg.
    ASSERT_FALSE(writeFileAtomically(dir.path() / "photo-2.jpg", "older"));
    std::vector<fs::path> made;
    for (const char* content : {"a", "b", "c"}) {
        auto written = writeNewFile(dir.path(), "photo", "jpg", content, AtomicFileWriter::Flush::No);
        ASSERT_TRUE(std::holds_alternative<fs::path>(written)) << std::get<std::string>(written);
        made.push_back(std::get<fs::path>(written));
    }
    EXPECT_EQ(made, (std::vector<fs::path>{dir.path() / "photo.jpg", dir.path() / "photo-3.jpg", dir.path() / "photo-4.jpg"}));
    EXPECT_EQ(readFile(dir.path() / "photo-2.jpg"), "older");
    EXPECT_EQ(readFile(made[2]), "c");
    EXPECT_EQ(permissionsOf(made[0]), 0640u);
    // Nothing else is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);

    const auto missing = writeNewFile(dir.path() / "no-such-folder", "photo", "jpg", "x", AtomicFileWriter::Flush::ToDisk);
    EXPECT_TRUE(std::holds_alternative<std::string>(missing));
}

}  // namespace
}  // namespace pallad
