#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "platform/sim/SimView.h"

namespace pallad::platform {

// A scripted stand-in for the web view: it records every script evaluated in
// the "page" and answers each with what the test's page function returns;
// loads are recorded and finish on the next turn of the run loop.
class SimWebView final : public SimViewOf<WebView> {
public:
    using Page = std::function<ScriptResult(const std::string& script)>;

    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    void loadRequest(const WebRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    std::optional<std::string> url() const override { return url_; }
    std::optional<std::string> title() const override { return url_ ? std::optional(pageTitle) : std::nullopt; }
    void reload() override;
    void stopLoading() override { ++stops; }
    bool canGoBack() const override { return historyIndex_ > 0; }
    bool canGoForward() const override { return historyIndex_ + 1 < history_.size(); }
    void goBack() override;
    void goForward() override;
    void clearWebsiteData(WebsiteDataKind kind, std::function<void()> completion) override;

    // Times stopLoading() was called.
    int stops = 0;
    // What clearWebsiteData() was asked to remove, in order. Its completion
    // comes on a later turn of the run loop, unless the test holds it.
    std::vector<WebsiteDataKind> clearedData;
    bool holdDataClearing = false;
    // Completes the clearings held so far.
    void finishDataClearing();

    // The title pages have once loaded.
    std::string pageTitle = "Page";
    // The current load fails with `error` instead of finishing.
    void failNavigation(const NavigationError& error);
    // The content process ends: the page is gone.
    void terminateContentProcess();
    void setNavigationDelegate(WebViewNavigationDelegate* delegate) override { navigationDelegate_ = delegate; }
    WebViewNavigationDelegate* navigationDelegate() const override { return navigationDelegate_; }
    void setUIDelegate(WebViewUIDelegate* delegate) override { uiDelegate_ = delegate; }
    WebViewUIDelegate* uiDelegate() const override { return uiDelegate_; }
    void applySettings(const WebViewSettings& settings) override { settings_ = settings; }
    const WebViewSettings& settings() const override { return settings_; }
    void setURLSchemeHandler(const std::string& scheme, std::shared_ptr<URLSchemeHandler> handler) override {
        schemeHandlers_[scheme] = std::move(handler);
    }
    std::shared_ptr<WebView> createRelatedWebView(Rect frame) override;
    void installLongPressGesture(const LongPressGesture& gesture) override { longPressGestures.push_back(gesture); }
    std::vector<LongPressGesture> longPressGestures;

    // The page navigates by itself (a link, a form, a script): the
    // navigation delegate is asked first; true when the load went ahead.
    bool navigateFromPage(const std::string& url, NavigationType type, const std::string& method = "GET");
    // The page asks for a new window (a link with a new-window target): the
    // navigation delegate is asked first, then the dialog delegate makes the
    // web view; that web view, or nothing.
    std::shared_ptr<WebView> openWindowFromPage(const std::string& url);
    // The page closes its window.
    void closeFromPage();
    // Navigations the delegate cancelled.
    const std::vector<std::string>& cancelledNavigations() const { return cancelled_; }

    // What a scheme task was answered with.
    struct Answer {
        bool answered = false;
        bool plain = false;
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string mimeType;
        std::string body;
    };
    // The page requests `url` with the fields `headers` (and, with
    // `stopAfterStart`, gives up on it right away); the answer, or nothing
    // when no handler serves its scheme.
    std::optional<Answer> request(const std::string& url, bool stopAfterStart = false,
                                  std::vector<std::pair<std::string, std::string>> headers = {});

    void addUserScript(const std::string& source, bool allFrames) override {
        userScripts.push_back({source, allFrames});
    }
    void addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) override {
        messageHandlers_[name] = std::move(handler);
    }

    // The page posts `body` to the message handler `name`; false when there
    // is no such handler.
    bool postMessage(const std::string& name, Json body);

    // The page's behaviour; by default every script evaluates to undefined.
    void setPage(Page page) { page_ = std::move(page); }

    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    void clearScripts() { scripts_.clear(); }

    struct Load {
        std::string url;  // "about:blank" for HTML without a base URL
        std::optional<std::string> html;
        double timeoutSeconds = 0;
    };
    const std::vector<Load>& loads() const { return loads_; }

    // The web content was discarded (the content process ended).
    void discardContent() { url_.reset(); }

    struct UserScript {
        std::string source;
        bool allFrames;
    };
    std::vector<UserScript> userScripts;

    // Scripts that were handed to the web view off the main thread: a fault.
    int offMainThreadEvaluations() const { return offMain_; }

private:
    // Asks the navigation delegate about a load of the page; true when it may go ahead.
    bool allowed(const NavigationAction& action);
    void navigate(Load load, std::optional<NavigationType> type, const std::string& method = "GET",
                  bool inHistory = false);
    std::shared_ptr<URLSchemeHandler> handlerFor(const std::string& url) const;

    Page page_;
    std::vector<std::string> scripts_;
    std::vector<Load> loads_;
    std::optional<std::string> url_;
    std::vector<std::string> history_;
    std::size_t historyIndex_ = 0;
    std::vector<std::function<void()>> heldClearings_;
    WebViewNavigationDelegate* navigationDelegate_ = nullptr;
    std::vector<std::string> cancelled_;
    WebViewUIDelegate* uiDelegate_ = nullptr;
    WebViewSettings settings_;
    std::map<std::string, std::function<void(Json)>> messageHandlers_;
    std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
    int offMain_ = 0;
};

}  // namespace pallad::platform
