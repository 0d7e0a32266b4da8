#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/Json.h"

namespace pallad {

// Reading, writing and copying the files a page names. A page may name
// anything the file system holds, a named pipe or a device as well: only
// regular files are opened, and never in a way that could wait for another
// process, so no background worker is held in open(). What is neither a
// regular file nor a directory fails with errc::not_supported; a directory
// where a file is needed fails with errc::is_a_directory.

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Whether `error` says that the item is not a regular file or directory.
inline bool isSpecialFileError(const std::error_code& error) { return error == std::errc::not_supported; }

// Opens the regular file at `path` (a link is followed) with `flags` of
// open(2) (O_CREAT is not for here).
FileDescriptor openRegularFile(const std::string& path, int flags, std::error_code& error);

// `length` absent: to the end of the file.
std::optional<Bytes> readFileRange(const std::string& path, std::uint64_t start, std::optional<std::uint64_t> length,
                                   std::error_code& error);

// Writes `data` at `position` of the file (absent: at its end) and cuts what
// followed: the file is `position` bytes of what it held (zeros past its
// end), then `data`. A missing file is created, holding `data` alone. When
// the write fails (a full disk) the file keeps its old content whole: data at
// or past the end is written in place and cut off again, anything else is
// written to a new file beside it that replaces it in one rename. Never
// writes a file that may not be written, and replaces a link's target, not
// the link.
std::error_code writeFileAt(const std::string& path, const Bytes& data, std::optional<std::uint64_t> position);

// A failed copy: the system's error, and whether it came from the source.
struct CopyFailure {
    std::error_code error;
    bool reading = false;
};

// Copies the regular file `source` into the file `target`, which exists
// (made empty beforehand), and gives it the source's permissions.
std::optional<CopyFailure> copyFileContent(const std::string& source, const std::string& target);

// Copies what the directory `source` holds, folders and files, links
// followed, into the empty directory `target`; anything else in it fails the
// copy. Folders keep their permissions.
std::optional<CopyFailure> copyDirectoryContent(const std::string& source, const std::string& target);

}  // namespace pallad
