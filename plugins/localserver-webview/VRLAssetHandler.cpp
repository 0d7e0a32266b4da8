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
    const std::string path = url ? url->path() : "";
    std::optional<std::filesystem::path> file;
    if (url && url->scheme() == scheme_) {
        if (auto local = appFilePath(path)) {
            file = std::filesystem::path(*local);
        } else if (!basePath_.empty()) {
            file = pathInside(basePath_, pathExtension(path).empty() ? "/index.html" : path);
        }
    }
    answerWithLocalFile(*task, file, pathExtension(path));
}

void VRLAssetHandler::stopTask(const std::shared_ptr<platform::URLSchemeTask>&) { log("stop"); }

}  // namespace pallad
