#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Json.h"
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

// The media that may start playing only after a user's gesture; the others
// play as soon as a page asks.
enum class MediaTypes { None, Audio, Video, All };

// What the engine configures on a web view.
struct WebViewSettings {
    std::optional<std::string> customUserAgent;              // replaces the whole user agent
    std::optional<std::string> applicationNameForUserAgent;  // appended to the default one
    bool allowsInlineMediaPlayback = false;
    MediaTypes mediaTypesRequiringUserAction = MediaTypes::All;
    bool inspectable = true;
    double minimumFontSize = 0;
    bool bounces = true;
    // Whether the user can scroll the page itself (wheel, keys, scroll
    // bars); scripts still can, and so can scrolling elements inside it.
    bool scrollEnabled = true;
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
    // A field of the request, by its name in any case (a request of another
    // origin carries "Origin"; the page's own requests mostly do not).
    virtual std::optional<std::string> requestHeader(std::string_view) const { return std::nullopt; }
    // An HTTP answer: status, header fields in order, the whole body.
    virtual void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                         ResponseBody body) = 0;
    // A plain answer without status or header fields: MIME type and body.
    virtual void respondPlain(const std::string& mimeType, ResponseBody body) = 0;
};

// Answers the page's requests to one custom scheme.
class URLSchemeHandler {
public:
    virtual ~URLSchemeHandler() = default;
    virtual void startTask(const std::shared_ptr<URLSchemeTask>& task) = 0;
    // The page no longer wants the answer of a task that was not answered
    // (it navigated away or went away); answering it now does nothing.
    virtual void stopTask(const std::shared_ptr<URLSchemeTask>& task) = 0;
    // The local file a request for `url` is answered with, for handlers
    // that answer from files; nothing when no file would be served. Other
    // servers of the app's files (media, which the engine's player cannot
    // load from a custom scheme) go by it, so they serve no more than the
    // scheme does. Main thread only.
    virtual std::optional<std::filesystem::path> localFileFor(const std::string& /*url*/) const {
        return std::nullopt;
    }
};

// How a navigation came about; the numbers are the ones plugins are given.
enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

// A navigation the web view asks about before it starts.
struct NavigationAction {
    std::string url;
    NavigationType type = NavigationType::Other;
    // The top-level document the navigation belongs to: the URL itself for a
    // load of the whole page.
    std::string mainDocumentURL;
    std::string httpMethod = "GET";
    // The page asked for it in a new window (a link's target, window.open).
    bool targetsNewWindow = false;
};

// Why a load failed: the engine's error code and its description.
struct NavigationError {
    int code = 0;
    std::string description;
    // The URL that failed to load, when the engine says.
    std::string url;
    // The load was stopped or replaced rather than failing.
    bool cancelled = false;
};

// What clearWebsiteData() removes.
enum class WebsiteDataKind {
    All,             // cookies, caches, storage of every kind
    Cookies,         // every cookie
    SessionCookies,  // the cookies that end with the session
};

// A long press on the page that is taken before the page sees it, so that
// neither text selection nor the link menu start.
struct LongPressGesture {
    double minimumPressDuration = 0.5;  // seconds
    double allowableMovement = 10;      // points the finger may move
};

class WebView;

// Answers the page's alert, confirm and prompt dialogs; each completion is
// called exactly once.
class WebViewUIDelegate {
public:
    virtual ~WebViewUIDelegate() = default;
    virtual void runAlert(const std::string& message, std::function<void()> completion) = 0;
    virtual void runConfirm(const std::string& message, std::function<void(bool)> completion) = 0;
    virtual void runPrompt(const std::string& message, const std::string& defaultText,
                           std::function<void(std::optional<std::string>)> completion) = 0;
    // The page in `opener` wants a new window for `action`: a web view made
    // by opener.createRelatedWebView(), or nothing for no new window.
    virtual std::shared_ptr<WebView> webViewCreateWebView(WebView& opener, const NavigationAction& action) = 0;
    // The page in `webView` closed its window.
    virtual void webViewDidClose(WebView& webView) = 0;
};

// Decides about navigations and is told about the main frame's loads, on
// the main thread.
class WebViewNavigationDelegate {
public:
    virtual ~WebViewNavigationDelegate() = default;
    // Asked exactly once per navigation: true lets it go ahead. HTML the
    // app hands to loadHTMLString() is shown without asking.
    virtual bool webViewShouldAllowNavigation(WebView& webView, const NavigationAction& action) = 0;
    virtual void webViewDidStartNavigation(WebView& webView) = 0;
    virtual void webViewDidFinishNavigation(WebView& webView) = 0;
    // A load of the main frame failed or was cancelled.
    virtual void webViewDidFailNavigation(WebView& webView, const NavigationError& error) = 0;
    // The process showing the page ended; the page is gone.
    virtual void webViewWebContentProcessDidTerminate(WebView& webView) = 0;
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
    virtual void stopLoading() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;

    // Removes that data from the view's store for every site, then calls
    // `completion` on the main thread.
    virtual void clearWebsiteData(WebsiteDataKind kind, std::function<void()> completion) = 0;

    virtual void applySettings(const WebViewSettings& settings) = 0;
    virtual const WebViewSettings& settings() const = 0;

    // Runs `source` at the start of every later document (the main frame's
    // only, unless `allFrames`), before the page's own scripts.
    virtual void addUserScript(const std::string& source, bool allFrames) = 0;

    // Answers the page's requests to `scheme` (not a built-in one).
    virtual void setURLSchemeHandler(const std::string& scheme, std::shared_ptr<URLSchemeHandler> handler) = 0;

    // Calls `handler` with the body of every message the page posts to
    // window.webkit.messageHandlers.<name>.postMessage(body), from its main
    // frame or a frame of the main frame's origin; other frames cannot post.
    virtual void addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) = 0;

    // Held weakly: it must outlive the web view or unset itself. Without
    // one, dialogs are dismissed at once and no new window opens.
    virtual void setUIDelegate(WebViewUIDelegate* delegate) = 0;
    virtual WebViewUIDelegate* uiDelegate() const = 0;

    // Held weakly, like the dialog delegate. Without one, every navigation
    // goes ahead.
    virtual void setNavigationDelegate(WebViewNavigationDelegate* delegate) = 0;
    virtual WebViewNavigationDelegate* navigationDelegate() const = 0;

    // Takes long presses of at least that duration away from the page.
    virtual void installLongPressGesture(const LongPressGesture& gesture) = 0;

    // A web view for a window the page opens: it shares this one's
    // processes, storage, user scripts, message and scheme handlers.
    virtual std::shared_ptr<WebView> createRelatedWebView(Rect frame) = 0;
};

}  // namespace pallad::platform
