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
    return status.st_mode & 07777;
}

TEST(AtomicWrite, FilesGetThePermissionsOfAPlainWrite) {
    test::TempDir dir;
    const mode_t previous = ::umask(027);
    const ScopeExit restore([previous] { ::umask(previous); });

    const auto created = dir.path() / "new.txt";
    EXPECT_FALSE(writeFileAtomically(created, "a"));
    EXPECT_EQ(permissionsOf(created), 0640u);

    const auto replaced = dir.path() / "shared.txt";
    EXPECT_FALSE(writeFileAtomically(replaced, "a"));
    ASSERT_EQ(::chmod(replaced.c_str(), 0604), 0);
    EXPECT_FALSE(writeFileAtomically(replaced, "b"));
    EXPECT_EQ(permissionsOf(replaced), 0604u);
}

TEST(AtomicWrite, TheTemporaryFileIsClosedOnExec) {
    test::TempDir dir;
    AtomicFileWriter writer(dir.path() / "f.txt");
    ASSERT_FALSE(writer.open());
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = fs::read_symlink(entry.path(), error);
        if (error || target.parent_path() != fs::canonical(dir.path()) || !target.filename().string().starts_with(".f.txt.")) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace pallad
