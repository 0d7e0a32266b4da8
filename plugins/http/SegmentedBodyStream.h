#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/Http.h"
#include "base/Json.h"

namespace pallad {

// A regular file opened for reading, with its size when it was opened.
class ReadableFile {
public:
    // Nothing when the file cannot be opened or is not a regular file.
    static std::shared_ptr<const ReadableFile> open(const std::filesystem::path& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    std::uint64_t size() const { return size_; }
    // Reads at `offset` without moving any shared position; 0 at the end of
    // the file, nothing on failure.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_;
    std::uint64_t size_;
};

// One piece of a request body: bytes in memory, or the first `size` bytes
// of a file as it was when opened.
struct BodySegment {
    Bytes bytes;
    std::shared_ptr<const ReadableFile> file;

    std::uint64_t size() const { return file ? file->size() : bytes.size(); }
};

// A request body made of segments sent one after the other; file segments
// are read while the body is sent. A file that has shrunk since it was
// opened fails the read rather than sending a body shorter than announced.
class SegmentedBodyStream final : public platform::HttpBodyStream {
public:
    explicit SegmentedBodyStream(std::vector<BodySegment> segments);

    std::uint64_t size() const override { return size_; }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override;
    bool rewind() override;

private:
    std::vector<BodySegment> segments_;
    std::uint64_t size_ = 0;
    std::size_t segment_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace pallad
