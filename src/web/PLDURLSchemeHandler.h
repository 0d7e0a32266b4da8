#pragma once

#include <memory>

#include "platform/WebView.h"

namespace pallad {

class PLDViewController;

// Serves the app scheme: plugins may take a request first; otherwise the
// file of the web folder (the start page for extension-less routes), or,
// under "/_app_file_", the absolute path that follows. No other path leaves
// the web folder.
class PLDURLSchemeHandler {
public:
    explicit PLDURLSchemeHandler(std::weak_ptr<PLDViewController> viewController);

    void startURLSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task);

private:
    std::weak_ptr<PLDViewController> viewController_;
};

}  // namespace pallad
