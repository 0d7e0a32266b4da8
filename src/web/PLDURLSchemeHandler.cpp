#include "web/PLDURLSchemeHandler.h"

#include <vector>

#include "core/MimeTypes.h"
#include "core/PLDBundle.h"
#include "core/PLDPlugin.h"
#include "core/PLDViewController.h"
#include "core/URL.h"
#include "web/LocalFileResponse.h"

namespace pallad {

PLDURLSchemeHandler::PLDURLSchemeHandler(std::weak_ptr<PLDViewController> viewController)
    : viewController_(std::move(viewController)) {}

void PLDURLSchemeHandler::startTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    auto controller = viewController_.lock();
    auto bundle = PLDBundle::mainBundle();
    auto url = URL::parse(task->url());
    if (!controller || !bundle || !url) {
        answerWithLocalFile(*task, std::nullopt, url ? pathExtension(url->path()) : "");
        return;
    }

    for (const auto& plugin : controller->pluginSnapshot()) {
        schemePlugin_ = plugin;
        if (plugin->overrideSchemeTask(task) == true) return;
    }

    const std::string path = url->path();
    const auto webRoot = bundle->bundlePath() / controller->webFolder();
    std::optional<std::filesystem::path> file = webRoot;
    if (url->scheme() == controller->appScheme) {
        if (auto local = appFilePath(path)) {
            file = std::filesystem::path(*local);
        } else if (pathExtension(path).empty()) {
            file = pathInside(webRoot, controller->startPage.value_or("index.html"));
        } else {
            file = pathInside(webRoot, path);
        }
    }
    answerWithLocalFile(*task, file, pathExtension(path));
}

void PLDURLSchemeHandler::stopTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    if (schemePlugin_) schemePlugin_->stopSchemeTask(task);
}

}  // namespace pallad
