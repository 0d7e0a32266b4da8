#include "web/PLDURLSchemeHandler.h"

#include <vector>

#include "base/MimeTypes.h"
#include "core/PLDBundle.h"
#include "core/PLDPlugin.h"
#include "core/PLDViewController.h"
#include "base/URL.h"
#include "web/LocalFileResponse.h"

namespace pallad {

PLDURLSchemeHandler::PLDURLSchemeHandler(std::weak_ptr<PLDViewController> viewController)
    : viewController_(std::move(viewController)) {}

void PLDURLSchemeHandler::startTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    std::erase_if(takenTasks_, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
    auto controller = viewController_.lock();
    auto bundle = PLDBundle::mainBundle();
    auto url = URL::parse(task->url());
    if (!controller || !bundle || !url) {
        answerWithLocalFile(*task, std::nullopt, url ? pathExtension(url->path()) : "");
        return;
    }

    for (const auto& plugin : controller->pluginSnapshot()) {
        if (plugin->overrideSchemeTask(task) == true) {
            takenTasks_.emplace(task, plugin);
            return;
        }
    }

    const std::string path = url->path();
    const auto webRoot = bundle->bundlePath() / controller->webFolder();
    std::optional<std::filesystem::path> file = webRoot;
    if (url->scheme() == controller->appScheme()) {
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
    auto taken = takenTasks_.find(task);
    if (taken == takenTasks_.end()) return;
    auto plugin = taken->second.lock();
    takenTasks_.erase(taken);
    if (plugin) plugin->stopSchemeTask(task);
}

}  // namespace pallad
