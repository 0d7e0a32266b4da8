#pragma once

#include <map>
#include <memory>

#include "platform/WebView.h"

namespace pallad {

class PLDBundle;
class PLDPlugin;
class URL;
class PLDViewController;

// Serves the app scheme: plugins may take a request first; otherwise the
// file of the web folder (the start page for extension-less routes), or,
// under "/_app_file_", the absolute path that follows. No other path leaves
// the web folder.
class PLDURLSchemeHandler final : public platform::URLSchemeHandler {
public:
    explicit PLDURLSchemeHandler(std::weak_ptr<PLDViewController> viewController);

    void startTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    // Passed to the plugin that took the task, if one did.
    void stopTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    // The file of the web folder or the device that the app scheme answers
    // `url` with; plugins and byte results are not asked.
    std::optional<std::filesystem::path> localFileFor(const std::string& url) const override;

private:
    // Where a request is answered from once no plugin took it.
    static std::optional<std::filesystem::path> fileForRequest(const PLDViewController& controller,
                                                               const PLDBundle& bundle, const URL& url);

    std::weak_ptr<PLDViewController> viewController_;
    // The plugin that took each task. Entries go when the task is stopped,
    // or at the next start once the task or the plugin is gone.
    std::map<std::weak_ptr<platform::URLSchemeTask>, std::weak_ptr<PLDPlugin>, std::owner_less<>> takenTasks_;
};

}  // namespace pallad
