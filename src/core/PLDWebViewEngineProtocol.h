#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/URL.h"
#include "platform/Json.h"
#include "platform/View.h"
#include "platform/WebView.h"

namespace pallad {

// A page load as the engines take it.
struct PLDURLRequest {
    std::optional<URL> url;
    double timeoutInterval = 60;
};

// The contract between the host controller and the object that owns the
// actual web view. Engines are also plugins, so the registry can reach them;
// they are made by the class table and then given their frame.
class PLDWebViewEngineProtocol {
public:
    virtual ~PLDWebViewEngineProtocol() = default;

    // Builds the web view of that frame; false when the platform has no
    // suitable web view.
    virtual bool initWithFrame(platform::Rect frame) = 0;

    // The web view to put on screen; also the sender of the engine's
    // page-load and reset notifications.
    virtual std::shared_ptr<platform::WebView> engineWebView() const = 0;

    // The URL currently shown.
    virtual std::optional<URL> url() const = 0;
    virtual void loadRequest(const PLDURLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) = 0;

    // Evaluates in the page's main frame on the main thread; the completion
    // gets the script's value or an error.
    virtual void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) = 0;

    // Whether loadRequest() can show this request.
    virtual bool canLoadRequest(const PLDURLRequest& request) const = 0;
    // Late updates of handlers and preferences.
    virtual void updateWithInfo(const Json& info) = 0;
};

}  // namespace pallad
