#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "platform/gtk/DesktopViews.h"
#include "platform/gtk/GlibHandles.h"
#include "platform/gtk/LoopbackMediaServer.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace pallad::platform {

class DesktopSchemeTask;

// A WebKitGTK web view. Page console messages are written to the log. Only
// the main frame and frames of its origin reach the message handlers
// (FrameGuard.h).
class DesktopWebView final : public DesktopViewOf<WebView> {
public:
    // What the web view shows: the application's pages, with its console
    // lines in the log, or other sites'.
    enum class Role { App, Browser };

    // With an `opener`, a web view for a window its page opened, sharing its
    // session. Otherwise its website data lives in `session`, or, without
    // one, in memory in a session of its own.
    explicit DesktopWebView(DesktopWebView* opener = nullptr, Role role = Role::App,
                            WebKitNetworkSession* session = nullptr);
    ~DesktopWebView() override;

    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    void loadRequest(const WebRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    std::optional<std::string> url() const override;
    std::optional<std::string> title() const override;
    void reload() override;
    void stopLoading() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void clearWebsiteData(WebsiteDataKind kind, std::function<void()> completion) override;
    void addUserScript(const std::string& source, bool allFrames) override;
    void setURLSchemeHandler(const std::string& scheme, std::shared_ptr<URLSchemeHandler> handler) override;
    void addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) override;
    void setNavigationDelegate(WebViewNavigationDelegate* delegate) override { navigationDelegate_ = delegate; }
    WebViewNavigationDelegate* navigationDelegate() const override { return navigationDelegate_; }
    void setUIDelegate(WebViewUIDelegate* delegate) override { uiDelegate_ = delegate; }
    WebViewUIDelegate* uiDelegate() const override { return uiDelegate_; }
    void applySettings(const WebViewSettings& settings) override;
    const WebViewSettings& settings() const override { return settings_; }
    std::shared_ptr<WebView> createRelatedWebView(Rect frame) override;
    void installLongPressGesture(const LongPressGesture& gesture) override;

    WebKitWebView* webKitView() const;
    // Serves the audio and video of the app's schemes to its pages
    // (MediaRedirect.h); nothing for pages that are not the app's.
    const LoopbackMediaServer* mediaServer() const { return mediaServer_.get(); }
    // Hands a request of the page to the handler of its scheme.
    void startSchemeTask(const std::shared_ptr<DesktopSchemeTask>& task, const std::string& scheme);

private:
    void lockPageScrolling(bool locked);
    void connectSignals();
    void runScriptDialog(WebKitScriptDialog* dialog);
    bool decidePolicy(WebKitPolicyDecision* decision, bool newWindow) noexcept;
    GtkWidget* createWindowFor(WebKitNavigationAction* action);
    void stopPendingTasks();

    bool htmlLoadPending_ = false;
    GObjectRef<WebKitUserContentManager> contentManager_;
    WebViewNavigationDelegate* navigationDelegate_ = nullptr;
    WebViewUIDelegate* uiDelegate_ = nullptr;
    WebViewSettings settings_;
    std::map<std::string, std::function<void(Json)>> handlers_;
    std::vector<unsigned long> signalIds_;
    std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
    // Tasks handed to a handler and perhaps not answered yet.
    std::vector<std::pair<std::weak_ptr<DesktopSchemeTask>, std::shared_ptr<URLSchemeHandler>>> pendingTasks_;
    std::unique_ptr<LoopbackMediaServer> mediaServer_;
};

}  // namespace pallad::platform
