#pragma once

#include <memory>
#include <string>

#include "platform/WebView.h"

namespace pallad {

class URL;

// Serves the local-server origin: request paths map into the folder being
// served (its index.html for extension-less paths), or, under "/_app_file_",
// to the absolute path that follows. No other path leaves the folder.
class VRLAssetHandler final : public platform::URLSchemeHandler {
public:
    VRLAssetHandler(std::string basePath, std::string scheme);

    // The folder served from the next request on.
    void setAssetPath(std::string basePath) { basePath_ = std::move(basePath); }
    const std::string& basePath() const { return basePath_; }
    const std::string& scheme() const { return scheme_; }

    void startTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    // Logs "stop": every answer is complete at once, so there is nothing to end.
    void stopTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    std::optional<std::filesystem::path> localFileFor(const std::string& url) const override;

private:
    std::optional<std::filesystem::path> fileFor(const URL& url) const;

    std::string basePath_;
    std::string scheme_;
};

}  // namespace pallad
