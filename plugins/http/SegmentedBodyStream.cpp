/*
 * Streams a request body from memory and files without loading the files whole. The stream keeps
 * its place as a segment index and an offset within that segment, while ReadableFile reads at
 * explicit offsets and holds no position of its own. The total size is summed once at construction
 * from the sizes the files had when opened.
 */
#include "SegmentedBodyStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pallad {

std::shared_ptr<const ReadableFile> ReadableFile::open(const std::filesystem::path& path) {
    // Non-blocking, so that opening a named pipe does not wait for a writer
    // (on the main thread, that would stop the whole app); it is refused
    // below, and for the regular files kept the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat status {};
    // Checking the open descriptor rather than the path means the file tested is the one that will
    // be read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<const ReadableFile>(new ReadableFile(fd, static_cast<std::uint64_t>(status.st_size)));
}

ReadableFile::~ReadableFile() { ::close(fd_); }

std::optional<std::size_t> ReadableFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    for (;;) {
        const ssize_t n = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        // A read interrupted by a signal is tried again; other errors end it.
        if (errno != EINTR) return std::nullopt;
    }
}

SegmentedBodyStream::SegmentedBodyStream(std::vector<BodySegment> segments) : segments_(std::move(segments)) {
    for (const auto& segment : segments_) size_ += segment.size();
}

std::optional<std::size_t> SegmentedBodyStream::read(std::span<std::uint8_t> into) {
    std::size_t filled = 0;
    // Segments of 3 and 5 bytes read into a 6-byte buffer give 6 (3 + 3), then 2, then 0 at the
    // end.
    while (filled < into.size() && segment_ < segments_.size()) {
        const BodySegment& segment = segments_[segment_];
        const std::uint64_t left = segment.size() - offset_;
        if (left == 0) {
            ++segment_;
            offset_ = 0;
            continue;
        }
        const auto target = into.subspan(filled, static_cast<std::size_t>(std::min<std::uint64_t>(left, into.size() - filled)));
        std::size_t count = target.size();
        if (segment.file) {
            const auto read = segment.file->readAt(offset_, target);
            // Bytes are still due here, so a read of 0 means the file ended early.
            if (!read || *read == 0) return std::nullopt;
            // A short read is fine: the loop goes on from the new offset.
            count = *read;
        } else {
            std::memcpy(target.data(), segment.bytes.data() + offset_, count);
        }
        offset_ += count;
        filled += count;
    }
    return filled;
}

bool SegmentedBodyStream::rewind() {
    segment_ = 0;
    offset_ = 0;
    return true;
}

}  // namespace pallad
