/*
 * Answers the web view's requests for the app's scheme from local files. startTask and
 * localFileFor both go through fileFor, so a file looked up by address is the one a request would
 * get at that moment.
 */
#include "VRLAssetHandler.h"

#include "base/MimeTypes.h"
#include "base/URL.h"
#include "base/Log.h"
#include "web/LocalFileResponse.h"

namespace pallad {
VRLAssetHandler::VRLAssetHandler(std::string basePath, std::string scheme)
    : basePath_(std::move(basePath)), scheme_(std::move(scheme)) {}

void VRLAssetHandler::startTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    auto url = URL::parse(task->url());
    // An address that cannot be parsed is passed on as well, with no file and an empty extension.
    answerWithLocalFile(*task, url ? fileFor(*url) : std::nullopt, url ? pathExtension(url->path()) : "");
}

std::optional<std::filesystem::path> VRLAssetHandler::fileFor(const URL& url) const {
    if (url.scheme() != scheme_) return std::nullopt;
    // An empty base path is passed as no root at all, not as an empty path.
    const auto root = basePath_.empty() ? std::nullopt : std::optional<std::filesystem::path>(basePath_);
    return fileForRequestPath(root, url.path(), "/index.html");
}

std::optional<std::filesystem::path> VRLAssetHandler::localFileFor(const std::string& address) const {
    auto url = URL::parse(address);
    return url ? fileFor(*url) : std::nullopt;
}

void VRLAssetHandler::stopTask(const std::shared_ptr<platform::URLSchemeTask>&) { log("stop"); }

}  // namespace pallad
