#pragma once

#include <memory>
#include <string>

#include "platform/WebView.h"

namespace pallad {

// The contract between the host controller and the object that owns the
// actual web view. Engines are also plugins, so the registry can reach them.
class PLDWebViewEngineProtocol {
public:
    virtual ~PLDWebViewEngineProtocol() = default;

    // The web view to put on screen; also the sender of the engine's
    // page-load and reset notifications.
    virtual std::shared_ptr<platform::WebView> engineWebView() const = 0;

    // Evaluates in the page's main frame on the main thread; the completion
    // gets the script's value or an error.
    virtual void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) = 0;
};

}  // namespace pallad
