#include "CameraFiles.h"

#include <system_error>

#include "base/Files.h"

// Answers live in the temporary folder, which outlives no crash worth
// flushing for: the files are written whole, not forced to the disk.
namespace pallad::camera {
namespace {

namespace fs = std::filesystem;

std::string stemFor(std::int64_t seconds) { return std::string(kTempFilePrefix) + std::to_string(seconds); }

}  // namespace

std::variant<fs::path, std::string> writeNewTempFile(const fs::path& folder, std::span<const std::uint8_t> bytes,
                                                     std::string_view extension, std::int64_t seconds) {
    return writeNewFile(folder, stemFor(seconds), extension,
                        {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                        AtomicFileWriter::Flush::No);
}

std::variant<fs::path, std::string> copyToNewTempFile(const fs::path& folder, const fs::path& source,
                                                      std::int64_t seconds) {
    const auto content = readFile(source);
    if (!content) return "cannot read " + source.string();
    const std::string extension = source.extension().string();
    return writeNewFile(folder, stemFor(seconds), extension.empty() ? "" : extension.substr(1), *content,
                        AtomicFileWriter::Flush::No);
}

std::vector<std::pair<fs::path, std::string>> deleteTempFiles(const fs::path& folder) {
    std::vector<fs::path> matching;
    std::error_code walkError;
    for (fs::recursive_directory_iterator it(folder, walkError), end; !walkError && it != end; it.increment(walkError)) {
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (relative.starts_with(kTempFilePrefix)) matching.push_back(it->path());
    }
    std::vector<std::pair<fs::path, std::string>> failures;
    // Deepest first, so a matching folder is empty by the time its turn comes.
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(*it))) continue;
        fs::remove_all(*it, error);
        if (error) failures.emplace_back(*it, error.message());
    }
    return failures;
}

}  // namespace pallad::camera
