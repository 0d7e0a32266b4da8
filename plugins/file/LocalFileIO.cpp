#include "LocalFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "base/Files.h"

namespace pallad {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 16;

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code kindError(mode_t mode) {
    if (S_ISREG(mode)) return {};
    return std::make_error_code(S_ISDIR(mode) ? std::errc::is_a_directory : std::errc::not_supported);
}

std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Reads up to `size` bytes at `offset`, going on after interruptions: the
// count read, 0 at the end, negative (errno set) on failure.
ssize_t readAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool writeAllAt(int fd, const Bytes& data, std::uint64_t offset) {
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t n = ::pwrite(fd, data.data() + written, data.size() - written,
                                   static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Data at or past the end of a file: written in place, and on failure the
// file is cut back to the size it had.
std::error_code writeInPlace(const std::string& path, const Bytes& data, std::optional<std::uint64_t> position) {
    std::error_code error;
    const FileDescriptor file = openRegularFile(path, O_WRONLY, error);
    struct stat info {};
    if (error) return error;
    if (::fstat(file.get(), &info) != 0) return lastError();
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t at = position.value_or(size);
    // What lies before the position is kept; cut it there when the file grew
    // since it was looked at.
    if (at < size && ::ftruncate(file.get(), static_cast<off_t>(at)) != 0) return lastError();
    if (writeAllAt(file.get(), data, at)) return {};
    error = lastError();
    [[maybe_unused]] const int ignored = ::ftruncate(file.get(), static_cast<off_t>(size));
    return error;
}

// The first `keep` bytes of the file and then `data`, in a new file renamed
// over it.
std::error_code writeReplacing(const std::string& path, const Bytes& data, std::uint64_t keep) {
    std::error_code missing;
    std::error_code error;
    const bool link = fs::is_symlink(fs::symlink_status(path, missing));
    const fs::path file = link ? fs::weakly_canonical(path, error) : fs::path(path);
    if (error) return error;
    if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) return lastError();

    AtomicFileWriter writer(file);
    if (writer.open()) return std::make_error_code(std::errc::io_error);
    if (keep > 0) {
        const FileDescriptor old = openRegularFile(file.string(), O_RDONLY, error);
        if (error) return error;
        std::vector<std::uint8_t> buffer(kChunk);
        for (std::uint64_t copied = 0; copied < keep;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(keep - copied, buffer.size()));
            const ssize_t got = readAt(old.get(), buffer.data(), want, copied);
            if (got < 0) return lastError();
            // The file was cut meanwhile: zeros stand for what it no longer holds.
            if (got == 0) std::fill_n(buffer.begin(), want, 0);
            const auto count = got == 0 ? want : static_cast<std::size_t>(got);
            if (writer.append(asText(buffer.data(), count))) return std::make_error_code(std::errc::io_error);
            copied += count;
        }
    }
    if (writer.append(asText(data.data(), data.size())) || writer.commit(AtomicFileWriter::Flush::ToDisk))
        return std::make_error_code(std::errc::io_error);
    return {};
}

std::optional<CopyFailure> copyOpenFile(int source, int target) {
    std::vector<std::uint8_t> buffer(kChunk);
    for (std::uint64_t offset = 0;;) {
        const ssize_t got = readAt(source, buffer.data(), buffer.size(), offset);
        if (got < 0) return CopyFailure{lastError(), true};
        if (got == 0) return std::nullopt;
        if (!writeAll(target, asText(buffer.data(), static_cast<std::size_t>(got))))
            return CopyFailure{lastError(), false};
        offset += static_cast<std::uint64_t>(got);
    }
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor openRegularFile(const std::string& path, int flags, std::error_code& error) {
    error.clear();
    // Looked at before it is opened, so that a device is never opened at
    // all (opening some does something); opened without waiting and looked
    // at again, for what took the path's place meanwhile. O_NONBLOCK changes
    // nothing for a regular file.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = lastError();
        return FileDescriptor();
    }
    if ((error = kindError(info.st_mode))) return FileDescriptor();
    FileDescriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        // A named pipe without a reader refuses to be opened for writing.
        error = errno == ENXIO ? std::make_error_code(std::errc::not_supported) : lastError();
        return file;
    }
    if (::fstat(file.get(), &info) != 0) error = lastError();
    else error = kindError(info.st_mode);
    return error ? FileDescriptor() : std::move(file);
}

std::optional<Bytes> readFileRange(const std::string& path, std::uint64_t start, std::optional<std::uint64_t> length,
                                   std::error_code& error) {
    const FileDescriptor file = openRegularFile(path, O_RDONLY, error);
    struct stat info {};
    if (!error && ::fstat(file.get(), &info) != 0) error = lastError();
    if (error) return std::nullopt;
    Bytes data;
    std::uint8_t buffer[1 << 14];
    std::uint64_t remaining = length.value_or(std::numeric_limits<std::uint64_t>::max());
    // Room for what the file holds now, so that a large read is not copied
    // again and again as it grows; a file that grows meanwhile still reads.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    data.reserve(static_cast<std::size_t>(start < size ? std::min(remaining, size - start) : 0));
    while (remaining > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, sizeof buffer));
        const ssize_t got = readAt(file.get(), buffer, want, start + data.size());
        if (got < 0) {
            error = lastError();
            return std::nullopt;
        }
        if (got == 0) break;
        data.insert(data.end(), buffer, buffer + got);
        remaining -= static_cast<std::uint64_t>(got);
    }
    return data;
}

std::error_code writeFileAt(const std::string& path, const Bytes& data, std::optional<std::uint64_t> position) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A missing file holds the data alone.
        if (errno == ENOENT) return writeReplacing(path, data, 0);
        return lastError();
    }
    if (const auto error = kindError(info.st_mode)) return error;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Appending, the common case of a large file written in chunks, copies
    // nothing.
    if (!position || *position >= size) return writeInPlace(path, data, position);
    return writeReplacing(path, data, *position);
}

std::optional<CopyFailure> copyFileContent(const std::string& source, const std::string& target) {
    std::error_code error;
    const FileDescriptor from = openRegularFile(source, O_RDONLY, error);
    if (error) return CopyFailure{error, true};
    struct stat info {};
    if (::fstat(from.get(), &info) != 0) return CopyFailure{lastError(), true};
    const FileDescriptor to(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!to || ::fchmod(to.get(), info.st_mode & 07777) != 0) return CopyFailure{lastError(), false};
    return copyOpenFile(from.get(), to.get());
}

std::optional<CopyFailure> copyDirectoryContent(const std::string& source, const std::string& target) {
    std::error_code error;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const std::string from = it->path().string();
        const std::string to = (fs::path(target) / it->path().filename()).string();
        struct stat info {};
        if (::stat(from.c_str(), &info) != 0) return CopyFailure{lastError(), true};
        if (S_ISDIR(info.st_mode)) {
            if (::mkdir(to.c_str(), 0700) != 0) return CopyFailure{lastError(), false};
            if (auto failure = copyDirectoryContent(from, to)) return failure;
            if (::chmod(to.c_str(), info.st_mode & 07777) != 0) return CopyFailure{lastError(), false};
            continue;
        }
        if (const auto kind = kindError(info.st_mode)) return CopyFailure{kind, true};
        const FileDescriptor made(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!made) return CopyFailure{lastError(), false};
        if (auto failure = copyFileContent(from, to)) return failure;
    }
    if (error) return CopyFailure{error, true};
    return std::nullopt;
}

}  // namespace pallad
