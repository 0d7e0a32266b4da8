#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/PLDURLRequest.h"
#include "base/URL.h"
#include "base/Json.h"
#include "platform/View.h"
#include "platform/WebView.h"

namespace pallad {

// Late changes to an engine's web view; each part that is set is applied.
struct PLDWebViewEngineInfo {
    // More handlers of messages the page posts, by name.
    std::map<std::string, std::function<void(Json body)>> scriptMessageHandlers;
    // Preferences whose scroll, gesture and font settings are applied again.
    std::optional<Json> webViewPreferences;
    // Replace the web view's navigation and dialog delegates; held weakly.
    platform::WebViewNavigationDelegate* navigationDelegate = nullptr;
    platform::WebViewUIDelegate* uiDelegate = nullptr;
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
    virtual void updateWithInfo(const PLDWebViewEngineInfo& info) = 0;

    // The scheme the engine serves the web folder under; nothing when pages
    // load from file URLs.
    virtual std::optional<std::string> appScheme() const { return std::nullopt; }
};

}  // namespace pallad
