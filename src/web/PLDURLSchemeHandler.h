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
class PLDURLSchemeHandler {
public:
    explicit PLDURLSchemeHandler(std::weak_ptr<PLDViewController> viewController);

    void startURLSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task);

    // The plugin last offered a request.
    std::shared_ptr<PLDPlugin> schemePlugin() const { return schemePlugin_; }

private:
    std::weak_ptr<PLDViewController> viewController_;
    std::shared_ptr<PLDPlugin> schemePlugin_;
};

}  // namespace pallad
