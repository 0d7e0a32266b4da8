#include "core/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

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
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (in) {
        // The file grew meanwhile (or its size was unknown): read to its end.
        std::ostringstream rest;
        rest << in.rdbuf();
        content += std::move(rest).str();
    }
    if (in.bad()) return std::nullopt;
    return content;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content) {
    const auto directory = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string temporary = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return fmt::format("cannot create a temporary file in {}: {}", directory.string(), std::strerror(errno));

    auto failWith = [&](const char* step) {
        const std::string reason = fmt::format("{} {}: {}", step, temporary, std::strerror(errno));
        ::close(fd);
        ::unlink(temporary.c_str());
        return reason;
    };
    for (std::size_t written = 0; written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return failWith("cannot flush");
    if (::close(fd) != 0) {
        const std::string reason = fmt::format("cannot close {}: {}", temporary, std::strerror(errno));
        ::unlink(temporary.c_str());
        return reason;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = fmt::format("cannot replace {}: {}", file.string(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return reason;
    }
    // The rename itself must reach the disk.
    if (const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

}  // namespace pallad
