#pragma once

#include <functional>
#include <optional>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Json.h"
#include "platform/View.h"

namespace pallad::platform {

// What a script evaluated in the page came back with: its value converted to
// the JSON types (absent for undefined and null), or an error text.
struct ScriptResult {
    std::optional<Json> value;
    std::optional<std::string> error;
};

using ScriptCompletion = std::function<void(ScriptResult)>;

// A page load: the URL and how long the engine may wait for it.
struct WebRequest {
    std::string url;
    double timeoutSeconds = 60;
};

// What the engine configures on a web view.
struct WebViewSettings {
    std::optional<std::string> customUserAgent;              // replaces the whole user agent
    std::optional<std::string> applicationNameForUserAgent;  // appended to the default one
    bool allowsInlineMediaPlayback = false;
    bool mediaPlaybackRequiresUserAction = true;
    bool inspectable = true;
    double minimumFontSize = 0;
    bool bounces = true;
    bool allowsBackForwardNavigationGestures = false;
    bool allowsLinkPreview = true;
};

// The body of an answer: bytes owned by `owner` (a buffer, a mapped file).
struct ResponseBody {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const void> owner;
};

// One request of the page to a custom scheme, answered exactly once.
class URLSchemeTask {
public:
    virtual ~URLSchemeTask() = default;
    virtual const std::string& url() const = 0;
    // An HTTP answer: status, header fields in order, the whole body.
    virtual void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                         ResponseBody body) = 0;
    // A plain answer without status or header fields: MIME type and body.
    virtual void respondPlain(const std::string& mimeType, ResponseBody body) = 0;
};

using URLSchemeHandler = std::function<void(const std::shared_ptr<URLSchemeTask>& task)>;

// Answers the page's alert, confirm and prompt dialogs; each completion is
// called exactly once.
class WebViewUIDelegate {
public:
    virtual ~WebViewUIDelegate() = default;
    virtual void runAlert(const std::string& message, std::function<void()> completion) = 0;
    virtual void runConfirm(const std::string& message, std::function<void(bool)> completion) = 0;
    virtual void runPrompt(const std::string& message, const std::string& defaultText,
                           std::function<void(std::optional<std::string>)> completion) = 0;
};

// Told about the main frame's navigations, on the main thread.
class WebViewNavigationObserver {
public:
    virtual ~WebViewNavigationObserver() = default;
    virtual void webViewDidStartNavigation() = 0;
    virtual void webViewDidFinishNavigation() = 0;
    // A load of the main frame failed or was cancelled.
    virtual void webViewDidFailNavigation(const std::string& description) = 0;
    // The process showing the page ended; the page is gone.
    virtual void webViewWebContentProcessDidTerminate() = 0;
};

// The embedded web view as the engines use it.
class WebView : public View {
public:

    // Evaluates `script` in the page's main frame. Main thread only; the
    // completion runs on the main thread, later.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;

    virtual void loadRequest(const WebRequest& request) = 0;
    // Shows `html` as if loaded from `baseURL` (about:blank without one).
    virtual void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    // The URL of the page shown, or nothing before the first load.
    virtual std::optional<std::string> url() const = 0;
    // The page's title ("" for a page without one), or nothing when no page
    // is shown.
    virtual std::optional<std::string> title() const = 0;
    virtual void reload() = 0;

    virtual void applySettings(const WebViewSettings& settings) = 0;
    virtual const WebViewSettings& settings() const = 0;

    // Runs `source` at the start of every later document (the main frame's
    // only, unless `allFrames`), before the page's own scripts.
    virtual void addUserScript(const std::string& source, bool allFrames) = 0;

    // Answers the page's requests to `scheme` (not a built-in one).
    virtual void setURLSchemeHandler(const std::string& scheme, URLSchemeHandler handler) = 0;

    // Calls `handler` with the body of every message the page posts to
    // window.webkit.messageHandlers.<name>.postMessage(body).
    virtual void addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) = 0;

    // Held weakly: it must outlive the web view or unset itself. Without
    // one, dialogs are dismissed at once.
    virtual void setUIDelegate(WebViewUIDelegate* delegate) = 0;

    // One observer, held weakly by the web view's owner's choice: the
    // observer must outlive the web view or unset itself.
    virtual void setNavigationObserver(WebViewNavigationObserver* observer) = 0;
};

}  // namespace pallad::platform
