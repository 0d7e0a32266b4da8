/*
 * Answers the web view's requests for the app's own scheme. A request passes three stages in a
 * fixed order: a byte result held by the command delegate, then the controller's plugins, then a
 * local file. A task that a plugin takes is remembered in takenTasks_, which is how a later stop
 * reaches that plugin. Loads and localFileFor() share one mapping from address to file.
 */
#include "web/PLDURLSchemeHandler.h"

#include <vector>

#include "base/MimeTypes.h"
#include "core/PLDBundle.h"
#include "core/PLDByteResults.h"
#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDPlugin.h"
#include "core/PLDViewController.h"
#include "base/URL.h"
#include "web/LocalFileResponse.h"

namespace pallad {

namespace {

// A byte result the page was told to fetch: handed out once, and only to the
// app's own pages. A request of another origin (a foreign frame that learned
// the address), or one without the field the page's script sends (an image
// or a fetch without CORS, which carry no origin), is refused and leaves the
// result where it is.
void answerByteResult(platform::URLSchemeTask& task, PLDViewController& controller, const URL& url) {
    // The shared pointer travels in the body beside the raw pointer and size, so the bytes live as
    // long as the body does. With null bytes the body stays empty.
    const auto respond = [&](int status, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
        platform::ResponseBody body;
        if (bytes) body = {bytes->data(), bytes->size(), bytes};
        task.respond(status, {{"Content-Type", "application/octet-stream"}, {"Cache-Control", "no-store"}},
                     std::move(body));
    };
    const std::string ownOrigin =
        url.scheme() + "://" + url.host() + (url.port() ? ":" + std::to_string(*url.port()) : "");
    const auto origin = task.requestHeader("Origin");
    // Both checks come before take(), which would otherwise use up the result for a request that
    // is then refused.
    if ((origin && *origin != ownOrigin) || !task.requestHeader(PLDByteResults::kRequestField)) {
        return respond(403, nullptr);
    }
    const auto delegate = controller.commandDelegate();
    // startTask() has already matched the prefix, so the path is at least that long and substr()
    // cannot throw.
    const std::string token = url.path().substr(std::string_view(PLDByteResults::kPathPrefix).size());
    auto bytes = delegate ? delegate->byteResults()->take(token) : nullptr;
    // Read before the move below empties the pointer.
    const int status = bytes ? 200 : 404;
    respond(status, std::move(bytes));
}

}  // namespace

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

    // Tested before the plugins are asked, so none of them can take a byte-result request.
    if (url->scheme() == controller->appScheme() && url->path().starts_with(PLDByteResults::kPathPrefix)) {
        answerByteResult(*task, *controller, *url);
        return;
    }

    for (const auto& plugin : controller->pluginSnapshot()) {
        if (plugin->overrideSchemeTask(task) == true) {
            takenTasks_.emplace(task, plugin);
            return;
        }
    }

    answerWithLocalFile(*task, fileForRequest(*controller, *bundle, *url), pathExtension(url->path()));
}

// The web root itself for another scheme, which no file answers.
std::optional<std::filesystem::path> PLDURLSchemeHandler::fileForRequest(const PLDViewController& controller,
                                                                         const PLDBundle& bundle, const URL& url) {
    const auto webRoot = bundle.bundlePath() / controller.webFolder();
    if (url.scheme() != controller.appScheme()) return webRoot;
    return fileForRequestPath(webRoot, url.path(), controller.startPage.value_or("index.html"));
}

std::optional<std::filesystem::path> PLDURLSchemeHandler::localFileFor(const std::string& address) const {
    auto controller = viewController_.lock();
    auto bundle = PLDBundle::mainBundle();
    auto url = URL::parse(address);
    if (!controller || !bundle || !url || url->scheme() != controller->appScheme() ||
        url->path().starts_with(PLDByteResults::kPathPrefix)) {
        return std::nullopt;
    }
    return fileForRequest(*controller, *bundle, *url);
}

void PLDURLSchemeHandler::stopTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    auto taken = takenTasks_.find(task);
    if (taken == takenTasks_.end()) return;
    auto plugin = taken->second.lock();
    // The plugin is locked first because erasing invalidates the iterator. The entry is gone
    // before the plugin runs, so a second stop for the same task returns early above.
    takenTasks_.erase(taken);
    if (plugin) plugin->stopSchemeTask(task);
}

}  // namespace pallad
