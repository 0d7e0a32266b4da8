/*
 * Streams a successful download into place: write() opens the temporary file at the first chunk
 * and appends to it, commit() puts it in place, and discard() removes it together with the folders
 * made for it. A failure met while writing is kept in failure_, and commit() then returns it
 * without committing.
 */
#include "DownloadDestination.h"

#include <algorithm>
#include <string_view>

namespace pallad {

namespace {

constexpr std::string_view kFolderFailedText = "Could not create path to save downloaded file";

bool isSuccess(int statusCode) { return statusCode >= 200 && statusCode <= 299; }

}  // namespace

bool DownloadDestination::write(int statusCode, std::span<const std::uint8_t> bytes) {
    // True lets the transfer run on while the body is dropped.
    if (!isSuccess(statusCode)) return true;
    if (!writer_.isOpen() && !prepare()) return false;
    // The writer's calls test true on failure, the reverse of this method's own result.
    if (writer_.append({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        failure_ = kWriteFailedText;
        return false;
    }
    return true;
}

std::optional<std::string> DownloadDestination::commit() {
    // An empty body may never have opened the file, so it is made here; prepare() records its own
    // failure for the next check.
    if (!failure_ && !writer_.isOpen()) prepare();
    if (failure_) return failure_;
    // Like a browser's download, not flushed to the disk before it is
    // reported: that would cost more than the transfer itself.
    if (writer_.commit(AtomicFileWriter::Flush::No)) failure_ = kWriteFailedText;
    return failure_;
}

void DownloadDestination::discard() {
    writer_.discard();
    std::error_code ignored;
    // Innermost first; a folder something else has meanwhile used stays.
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) {
        std::filesystem::remove(*folder, ignored);
    }
    madeFolders_.clear();
}

bool DownloadDestination::prepare() {
    const std::filesystem::path folder = path_.parent_path();
    std::error_code error;
    for (auto missing = folder; !missing.empty() && !std::filesystem::exists(missing, error);
         missing = missing.parent_path()) {
        // Walking upwards and inserting in front puts the outermost first: for "/a/b/c" with only
        // "/a" present, this ends as "/a/b", "/a/b/c".
        madeFolders_.insert(madeFolders_.begin(), missing);
        // A root is its own parent, so a missing one would otherwise loop forever.
        if (missing == missing.parent_path()) break;
    }
    // create_directories also returns false when the folder already exists, so the error code
    // decides.
    if (!folder.empty() && !std::filesystem::create_directories(folder, error) && error) {
        const std::string description = error.message();
        failure_ = description.empty() ? std::string(kFolderFailedText)
                                       : std::string(kFolderFailedText) + ": " + description;
        return false;
    }
    if (writer_.open()) {
        failure_ = kWriteFailedText;
        return false;
    }
    return true;
}

}  // namespace pallad
