#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "platform/gtk/DesktopViews.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace pallad::platform {

// A WebKitGTK web view. Page console messages are written to the log.
class DesktopWebView final : public DesktopViewOf<WebView> {
public:
    DesktopWebView();
    ~DesktopWebView() override;

    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    void loadRequest(const WebRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    std::optional<std::string> url() const override;
    std::optional<std::string> title() const override;
    void reload() override;
    void addUserScript(const std::string& source, bool allFrames) override;
    void setURLSchemeHandler(const std::string& scheme, URLSchemeHandler handler) override;
    // The handler this view has for `scheme`, or nothing.
    const URLSchemeHandler* schemeHandler(const std::string& scheme) const;
    void addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) override;
    void setNavigationObserver(WebViewNavigationObserver* observer) override { observer_ = observer; }
    void setUIDelegate(WebViewUIDelegate* delegate) override { uiDelegate_ = delegate; }
    void applySettings(const WebViewSettings& settings) override;
    const WebViewSettings& settings() const override { return settings_; }

    WebKitWebView* webKitView() const;
    void runScriptDialog(WebKitScriptDialog* dialog);
    WebViewNavigationObserver* observer() const { return observer_; }

private:
    WebKitUserContentManager* contentManager_;
    WebViewNavigationObserver* observer_ = nullptr;
    WebViewUIDelegate* uiDelegate_ = nullptr;
    WebViewSettings settings_;
    std::map<std::string, std::function<void(Json)>> handlers_;
    std::vector<unsigned long> signalIds_;
    std::map<std::string, URLSchemeHandler> schemeHandlers_;
};

}  // namespace pallad::platform
