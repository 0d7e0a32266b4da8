#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/PLDPlugin.h"
#include "core/PLDWebViewEngineProtocol.h"

namespace pallad {

// The default engine: owns the platform web view, hands the page's bridge
// messages to the command queue and turns navigations into notifications.
// Other engines derive from it and change what the hooks below cover: how
// the web folder is served, the web view's settings, the page's dialogs and
// what a failed load shows.
class PLDWebViewEngine : public PLDPlugin,
                         public PLDWebViewEngineProtocol,
                         protected platform::WebViewNavigationDelegate {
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
    // gone (no title) or blank. Logs its reasoning under `engineName`.
    static bool shouldReloadWebView(const std::optional<std::string>& location, const std::optional<std::string>& title,
                                    std::string_view engineName = kClassName);

    // The scheme and host serving the web folder ("app://localhost"), or
    // nothing in file-URL mode.
    const std::optional<std::string>& assetsURL() const { return assetsURL_; }
    // Where the app scheme serves byte results by reference; nothing when this
    // engine does not serve them (file-URL mode, or another origin handler).
    std::optional<std::string> byteResultsURL() const;

protected:
    // For engines built on this one: no commands of the default engine.
    explicit PLDWebViewEngine(std::string className);

    // Sets up how the web folder is served and the web view's settings,
    // before the delegates are set; the default serves it under the
    // "scheme" preference, when there is one.
    virtual void configureWebView(const Json& settings);
    // Serves the app's files at `origin` ("scheme://host"): navigations there
    // load without a plugin's consent and file URLs are rewritten to it.
    void serveAppOrigin(std::string scheme, std::string origin);
    // The start page's file name, and its path in the web folder.
    std::string startPageName() const;
    std::optional<std::string> startPageFile() const;
    // The origin's address for a file URL loadRequest() is asked for.
    virtual std::string originAddressForFileURL(const URL& url) const;
    // The scroll, gesture and font settings; applied at start and by
    // updateSettings().
    virtual void applyScrollAndGestureSettings(platform::WebViewSettings& settings, const Json& preferences) const;
    // The page's dialogs and windows.
    virtual std::unique_ptr<platform::WebViewUIDelegate> makeUIDelegate(const Json& settings);
    // What "Using ..." names in the log once the web view is set up.
    virtual std::string_view webViewKind() const { return "WKWebView"; }

    // Each for the web view it came from: the engine's own or a window its
    // page opened.
    bool webViewShouldAllowNavigation(platform::WebView& webView, const platform::NavigationAction& action) override;
    void webViewDidStartNavigation(platform::WebView& webView) override;
    void webViewDidFinishNavigation(platform::WebView& webView) override;
    void webViewDidFailNavigation(platform::WebView& webView, const platform::NavigationError& error) override;
    void webViewWebContentProcessDidTerminate(platform::WebView& webView) override;

    // The text a failed load is reported with.
    static std::string loadFailureMessage(const platform::NavigationError& error);

    std::shared_ptr<platform::WebView> webView_;

private:
    void onAppWillEnterForeground();
    // Until the first page has loaded, a page load of the engine's own web
    // view that is refused or fails is the start page's: nothing would show,
    // so the log says which URL and why.
    void reportStartPageFailure(platform::WebView& webView, const std::string& url, const std::string& reason);

    std::optional<std::string> appScheme_;
    std::optional<std::string> assetsURL_;
    std::shared_ptr<class PLDURLSchemeHandler> schemeHandler_;
    std::unique_ptr<platform::WebViewUIDelegate> uiDelegate_;
    bool firstPageLoaded_ = false;
};

}  // namespace pallad
