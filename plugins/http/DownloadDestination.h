#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Files.h"
#include "platform/Http.h"

namespace pallad {

// The file a download is saved to. The body of a successful response
// streams into a temporary file beside it, which replaces the file once the
// transfer has succeeded, so memory stays bounded and a failed download
// leaves nothing behind: neither a partial file nor the folders made for it.
// Bodies of other responses are dropped. Written on the transfer thread,
// then committed or discarded once the transfer has ended.
class DownloadDestination final : public platform::HttpBodySink {
public:
    static constexpr const char* kWriteFailedText = "Could not write the data to the given filePath.";

    explicit DownloadDestination(std::filesystem::path path) : path_(std::move(path)), writer_(path_) {}

    bool write(int statusCode, std::span<const std::uint8_t> bytes) override;

    // Why the body could not be kept (its folder or temporary file could not
    // be made, or a write failed); such a failure also stops the transfer.
    const std::optional<std::string>& failure() const { return failure_; }
    // After a successful transfer: puts the file in place (an empty body
    // makes an empty file). The failure text, or nothing.
    std::optional<std::string> commit();
    // After a failed transfer: removes the temporary file and the folders
    // made for it.
    void discard();

private:
    // Makes the missing folders and the temporary file.
    bool prepare();

    std::filesystem::path path_;
    AtomicFileWriter writer_;
    // Made by prepare(), the outermost first.
    std::vector<std::filesystem::path> madeFolders_;
    std::optional<std::string> failure_;
};

}  // namespace pallad
