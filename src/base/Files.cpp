/*
 * Reads files whole, and writes them through a temporary file that gets its final name only once
 * its content is complete. An AtomicFileWriter is used in the order open, append as often as
 * needed, then commit or commitAsNew; fd_ and temporary_ record what there is to clean up, and
 * failing steps remove the temporary file. The functions at the end run that sequence for one
 * block of content. An empty optional means success, a text the reason of the failure.
 */
#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include <fmt/format.h>

namespace pallad {

bool isWholeSystemPath(std::string_view path) { return path.find('\0') == std::string_view::npos; }

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Read straight into a buffer of the file's size: large web assets are
    // read on every request.
    const auto size = std::filesystem::file_size(file, ec);
    // With an unknown size the buffer is empty and the read of zero bytes leaves the stream good,
    // so the branch for the rest reads the whole file.
    std::string content(ec ? 0 : size, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file that shrank gives fewer bytes than asked; the short read also sets the fail bit, so
    // the branch below is skipped.
    content.resize(static_cast<std::size_t>(in.gcount()));
    // A read of exactly the expected size leaves the stream good too, so an unchanged file also
    // comes through here and adds nothing.
    if (in) {
        // The file grew meanwhile (or its size was unknown): read to its end.
        std::ostringstream rest;
        rest << in.rdbuf();
        content += std::move(rest).str();
    }
    if (in.bad()) return std::nullopt;
    return content;
}

namespace {

std::filesystem::path directoryOf(const std::filesystem::path& file) {
    // A bare name such as "a.txt" has an empty parent path, which cannot be opened as a directory.
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A rename or link changes the directory, which an fsync of the file itself need not cover.
// Failures are ignored: the file already has its name by then.
void flushDirectoryOf(const std::filesystem::path& file) {
    if (const int directory = ::open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY); directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

}  // namespace

std::optional<std::string> AtomicFileWriter::open() {
    const auto directory = directoryOf(file_);
    // A fresh name created exclusively: shared files with 0666, so that the
    // umask decides the permissions as it does for a plain write of a new
    // file (mkstemp would give 0600); secrets with 0600, never readable by
    // others even for a moment. Never inherited by programs the application
    // starts.
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts && fd_ < 0; ++attempt) {
        // The shift leaves 48 random bits, which are the 12 hex digits of the name. The file sits
        // in the target's own directory because rename and link do not work across file systems.
        temporary_ = (directory / fmt::format(".{}.{:012x}", file_.filename().string(), random() >> 16)).string();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     access_ == Access::OwnerOnly ? 0600 : 0666);
        // Only a name that is taken is worth another try; other errors would come back with each
        // new name.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const std::string reason =
            fmt::format("cannot create a temporary file in {}: {}", directory.string(), std::strerror(errno));
        // The last name tried may belong to someone else's file, so it is forgotten before
        // discard() could unlink it.
        temporary_.clear();
        return reason;
    }
    if (access_ == Access::OwnerOnly) {
        // The umask can take bits away from the mode given to open; this sets exactly 0600. The
        // return below skips the step that copies the permissions of a replaced file.
        if (::fchmod(fd_, 0600) != 0) return failWith("cannot set the permissions of");
        return std::nullopt;
    }
    // A file that is replaced keeps its permissions, as it would when
    // written in place.
    struct stat existing {};
    if (::stat(file_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd_, existing.st_mode & 07777) != 0) {
        // The mask keeps the permission, set-id and sticky bits and drops the file type. When
        // there is no regular file to replace, the mode from open stands.
        return failWith("cannot set the permissions of");
    }
    return std::nullopt;
}

bool writeAll(int fd, std::string_view bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // After a short write the next one starts at the first byte not taken: 4 of 10 written
        // leaves 6 from offset 4. Empty input returns true without a call.
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> AtomicFileWriter::append(std::string_view bytes) {
    if (!writeAll(fd_, bytes)) return failWith("cannot write");
    return std::nullopt;
}

std::optional<std::string> AtomicFileWriter::closeFile(Flush flush) {
    // The content must be on disk before the file gets its name, or a crash could leave the name
    // on incomplete content.
    if (flush == Flush::ToDisk && ::fsync(fd_) != 0) return failWith("cannot flush");
    // fd_ is given up before the close, whatever its result, so that discard() cannot close the
    // same number again after it was reused.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return failWith("cannot close");
    return std::nullopt;
}

std::optional<std::string> AtomicFileWriter::commit(Flush flush) {
    if (auto error = closeFile(flush)) return error;
    if (::rename(temporary_.c_str(), file_.c_str()) != 0) {
        // The text is built before unlink, which may change errno.
        const std::string reason = fmt::format("cannot replace {}: {}", file_.string(), std::strerror(errno));
        ::unlink(temporary_.c_str());
        return reason;
    }
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to unlink.
    temporary_.clear();
    if (flush == Flush::ToDisk) flushDirectoryOf(file_);
    return std::nullopt;
}

std::variant<std::filesystem::path, std::string> AtomicFileWriter::commitAsNew(Flush flush) {
    if (auto error = closeFile(flush)) return *error;
    // Only the last extension is split off, so a taken "notes.tar.gz" is followed by
    // "notes.tar-2.gz".
    const std::string stem = file_.stem().string();
    const std::string extension = file_.extension().string();
    for (int n = 1;; ++n) {
        // The first round tries the plain name, so numbered names start at 2.
        const auto name = n == 1 ? file_ : file_.parent_path() / (stem + "-" + std::to_string(n) + extension);
        // link() fails rather than replace a file that has the name.
        if (::link(temporary_.c_str(), name.c_str()) == 0) {
            // The link made a second name for the same file; this removes only the temporary one.
            discard();
            if (flush == Flush::ToDisk) flushDirectoryOf(file_);
            return name;
        }
        if (errno != EEXIST) {
            const std::string reason = fmt::format("cannot create {}: {}", name.string(), std::strerror(errno));
            discard();
            return reason;
        }
    }
}

std::optional<std::string> AtomicFileWriter::failWith(const char* step) {
    // The text comes first: discard() clears temporary_, and its system calls may change errno.
    const std::string reason = fmt::format("{} {}: {}", step, temporary_, std::strerror(errno));
    discard();
    return reason;
}

// May be called repeatedly and in any state: each resource is forgotten as it is released. The
// destructor relies on this after a commit or a failure.
void AtomicFileWriter::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                               AtomicFileWriter::Access access) {
    AtomicFileWriter writer(file, access);
    if (auto error = writer.open()) return error;
    if (auto error = writer.append(content)) return error;
    return writer.commit(AtomicFileWriter::Flush::ToDisk);
}

std::optional<std::string> writePrivateFileAtomically(const std::filesystem::path& file, std::string_view content) {
    const auto folder = file.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories returns false for a folder that already exists, so the error code is
    // tested instead of the result.
    if (error) return fmt::format("cannot create {}: {}", folder.string(), error.message());
    // Applied to a folder that was already there as well, which may have been open to others.
    if (::chmod(folder.c_str(), 0700) != 0) {
        return fmt::format("cannot restrict {}: {}", folder.string(), std::strerror(errno));
    }
    return writeFileAtomically(file, content, AtomicFileWriter::Access::OwnerOnly);
}

std::variant<std::filesystem::path, std::string> writeNewFile(const std::filesystem::path& folder,
                                                              std::string_view stem, std::string_view extension,
                                                              std::string_view content, AtomicFileWriter::Flush flush) {
    const std::string dotExtension = extension.empty() ? "" : "." + std::string(extension);
    AtomicFileWriter writer(folder / (std::string(stem) + dotExtension));
    if (auto error = writer.open()) return *error;
    if (auto error = writer.append(content)) return *error;
    return writer.commitAsNew(flush);
}

}  // namespace pallad
