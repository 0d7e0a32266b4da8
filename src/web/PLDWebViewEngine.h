#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/PLDPlugin.h"
#include "core/PLDWebViewEngineProtocol.h"

namespace pallad {

// The default engine: owns the platform web view, hands the page's bridge
// messages to the command queue and turns navigations into notifications.
class PLDWebViewEngine final : public PLDPlugin,
                               public PLDWebViewEngineProtocol,
                               private platform::WebViewNavigationDelegate {
public:
    static constexpr const char* kClassName = "PLDWebViewEngine";

    PLDWebViewEngine();
    ~PLDWebViewEngine() override;

    bool initWithFrame(platform::Rect frame) override;
    std::shared_ptr<platform::WebView> engineWebView() const override { return webView_; }
    std::optional<URL> url() const override;
    void loadRequest(const PLDURLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) override;
    void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) override;
    bool canLoadRequest(const PLDURLRequest& request) const override;
    void updateWithInfo(const PLDWebViewEngineInfo& info) override;
    std::optional<std::string> appScheme() const override { return appScheme_; }
    // Applies the scroll, gesture and font preferences again.
    void updateSettings(const Json& preferences);

    void pluginInitialize() override;

    // The web view's settings as the preferences ask for them. Content mode,
    // AirPlay, incremental rendering and app-bound domains have no desktop
    // counterpart and are not read.
    static platform::WebViewSettings settingsFromPreferences(const Json& preferences);

    // The default when no plugin decides about a navigation: file URLs and
    // the app's own content (its scheme and host) load, nothing else.
    bool defaultResourcePolicyForURL(const URL& url) const;

    // Command: argument 0, a number, switches swipe navigation on or off.
    void allowsBackForwardNavigationGestures(const PLDInvokedUrlCommand& command);

    // Whether to reload when the application comes back: when the page is
    // gone (no title) or blank. Logs its reasoning.
    static bool shouldReloadWebView(const std::optional<std::string>& location, const std::optional<std::string>& title);

    // The scheme and host serving the web folder ("app://localhost"), or
    // nothing in file-URL mode.
    const std::optional<std::string>& assetsURL() const { return assetsURL_; }

private:
    // Each for the web view it came from: the engine's own or a window its
    // page opened.
    bool webViewShouldAllowNavigation(platform::WebView& webView, const platform::NavigationAction& action) override;
    void webViewDidStartNavigation(platform::WebView& webView) override;
    void webViewDidFinishNavigation(platform::WebView& webView) override;
    void webViewDidFailNavigation(platform::WebView& webView, const platform::NavigationError& error) override;
    void webViewWebContentProcessDidTerminate(platform::WebView& webView) override;
    void onAppWillEnterForeground();
    // Until the first page has loaded, a page load of the engine's own web
    // view that is refused or fails is the start page's: nothing would show,
    // so the log says which URL and why.
    void reportStartPageFailure(platform::WebView& webView, const std::string& url, const std::string& reason);

    std::shared_ptr<platform::WebView> webView_;
    std::optional<std::string> appScheme_;
    std::optional<std::string> assetsURL_;
    std::shared_ptr<class PLDURLSchemeHandler> schemeHandler_;
    std::unique_ptr<class PLDWebViewUIDelegate> uiDelegate_;
    bool firstPageLoaded_ = false;
};

}  // namespace pallad
