#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PLDFileSystemRegistry.h"
#include "base/Json.h"
#include "platform/WebView.h"

namespace pallad {

// The answer to a load of a "pldfile" URL.
struct PLDFilesystemURLResponse {
    int status = 404;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
};

// Serves "pldfile" URLs with the bytes of the file they name, to the web view
// (as its scheme handler, which also answers one byte range of a local file)
// and to native code. Nothing it answers is cached.
class PLDFilesystemURLProtocol final : public platform::URLSchemeHandler {
public:
    explicit PLDFilesystemURLProtocol(std::shared_ptr<const PLDFileSystemRegistry> fileSystems)
        : fileSystems_(std::move(fileSystems)) {}

    // Reads the file in the background; `completion` runs on the main thread:
    // 200 with the bytes and their type, or 404 when the file cannot be read
    // or no file system owns the URL. Uses the file plugin that started last.
    static void startLoading(const std::string& url, std::function<void(PLDFilesystemURLResponse)> completion);

    void startTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    void stopTask(const std::shared_ptr<platform::URLSchemeTask>&) override {}
    // The local file of a file system that `url` names.
    std::optional<std::filesystem::path> localFileFor(const std::string& url) const override;

private:
    // With a "Range" field of one range of a local file, 206 with that part
    // (416 when no byte of it is in the file).
    static void load(std::shared_ptr<const PLDFileSystemRegistry> fileSystems, const std::string& url,
                     std::optional<std::string> rangeField, std::function<void(PLDFilesystemURLResponse)> completion);

    std::shared_ptr<const PLDFileSystemRegistry> fileSystems_;
};

}  // namespace pallad
