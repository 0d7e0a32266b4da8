#pragma once

#include <memory>

#include "platform/WebView.h"

namespace pallad {

class PLDPlugin;
class PLDViewController;

// Serves the app scheme: plugins may take a request first; otherwise the
// file of the web folder (the start page for extension-less routes), or,
// under "/_app_file_", the absolute path that follows. No other path leaves
// the web folder.
class PLDURLSchemeHandler final : public platform::URLSchemeHandler {
public:
    explicit PLDURLSchemeHandler(std::weak_ptr<PLDViewController> viewController);

    void startTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    // Passed to the plugin last offered a task: the one that took it.
    void stopTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;

private:
    std::weak_ptr<PLDViewController> viewController_;
    std::shared_ptr<PLDPlugin> schemePlugin_;
};

}  // namespace pallad
