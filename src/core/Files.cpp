/*
 * Reads whole files and replaces files by way of a temporary one. An AtomicFileWriter goes through
 * open, append and commit in that order, sharing the descriptor fd_ and the name temporary_; a
 * failed append, flush or close goes through failWith, which discards both. writeFileAtomically is
 * the whole sequence for content already in memory.
 */
#include "core/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <fmt/format.h>

namespace pallad {

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Read straight into a buffer of the file's size: large web assets are
    // read on every request.
    const auto size = std::filesystem::file_size(file, ec);
    std::string content(ec ? 0 : size, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file that shrank since its size was taken gives fewer bytes, and the unused tail is cut
    // off.
    content.resize(static_cast<std::size_t>(in.gcount()));
    // Reading exactly the expected size does not reach end-of-file, so an unchanged file comes
    // through here too and adds nothing.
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
    // A bare "notes.txt" has an empty parent path, which could not be opened as a directory in
    // commit.
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::optional<std::string> AtomicFileWriter::open() {
    const auto directory = directoryOf(file_);
    // The temporary file sits in the target's directory because rename cannot cross file systems.
    // For "a.json" the template is ".a.json.XXXXXX", and mkstemp writes the name it chose back
    // into temporary_.
    temporary_ = (directory / ("." + file_.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) {
        return fmt::format("cannot create a temporary file in {}: {}", directory.string(), std::strerror(errno));
    }
    return std::nullopt;
}

bool writeAll(int fd, std::string_view bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // write may take fewer bytes than asked, so the next round goes on from there.
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> AtomicFileWriter::append(std::string_view bytes) {
    if (!writeAll(fd_, bytes)) return failWith("cannot write");
    return std::nullopt;
}

std::optional<std::string> AtomicFileWriter::commit(Flush flush) {
    // The data is flushed before the rename; otherwise a power loss could leave the new name on a
    // file whose content had not reached the disk.
    if (flush == Flush::ToDisk && ::fsync(fd_) != 0) return failWith("cannot flush");
    // fd_ is given up before close, so that discard does not close the same number a second time
    // when close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return failWith("cannot close");
    if (::rename(temporary_.c_str(), file_.c_str()) != 0) {
        // The text is built before unlink, which may change errno.
        const std::string reason = fmt::format("cannot replace {}: {}", file_.string(), std::strerror(errno));
        ::unlink(temporary_.c_str());
        return reason;
    }
    // The temporary name no longer exists after the rename, so discard must have nothing to
    // remove.
    temporary_.clear();
    if (flush == Flush::ToDisk) {
        if (const int directory = ::open(directoryOf(file_).c_str(), O_RDONLY | O_DIRECTORY); directory >= 0) {
            ::fsync(directory);
            ::close(directory);
        }
    }
    return std::nullopt;
}

std::optional<std::string> AtomicFileWriter::failWith(const char* step) {
    // The text needs errno and temporary_, and discard may change the one and clears the other.
    const std::string reason = fmt::format("{} {}: {}", step, temporary_, std::strerror(errno));
    discard();
    return reason;
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content) {
    AtomicFileWriter writer(file);
    if (auto error = writer.open()) return error;
    if (auto error = writer.append(content)) return error;
    return writer.commit(AtomicFileWriter::Flush::ToDisk);
}

}  // namespace pallad
