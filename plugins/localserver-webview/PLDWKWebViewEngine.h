#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LocalServerRules.h"
#include "web/PLDWebViewEngine.h"

namespace pallad {

class VRLAssetHandler;

// The engine that serves the app from an origin of its own (vorel://localhost
// unless the preferences say otherwise) instead of file URLs. The folder
// behind the origin is the bundle's web folder or an installed snapshot, and
// the page can switch it at run time. Everything else works as in the
// default engine it derives from.
class PLDWKWebViewEngine final : public PLDWebViewEngine {
public:
    static constexpr const char* kClassName = "PLDWKWebViewEngine";

    PLDWKWebViewEngine();

    // Command: answers the folder served now.
    void getServerBasePath(const PLDInvokedUrlCommand& command);
    // Command: argument 0, a folder, is served from now on and the origin is
    // loaded again. Sends no answer.
    void setServerBasePath(const PLDInvokedUrlCommand& command);
    // Command: the folder served now is the one served at the next start
    // (unless a new build or "DisableDeploy" intervene). Sends no answer.
    void persistServerBasePath(const PLDInvokedUrlCommand& command);

    const localserver::LocalOrigin& origin() const { return origin_; }
    const std::string& basePath() const { return basePath_; }

    // Where installed snapshots live: <data home>/Library/NoCloud/vorel_built_snapshots.
    static std::optional<std::filesystem::path> snapshotsRoot();

protected:
    void configureWebView(const Json& settings) override;
    std::string originAddressForFileURL(const URL& url) const override;
    void applyScrollAndGestureSettings(platform::WebViewSettings& settings, const Json& preferences) const override;
    std::unique_ptr<platform::WebViewUIDelegate> makeUIDelegate(const Json& settings) override;
    std::string_view webViewKind() const override { return "Vorel WKWebView"; }

    bool webViewShouldAllowNavigation(platform::WebView& webView, const platform::NavigationAction& action) override;
    void webViewDidFailNavigation(platform::WebView& webView, const platform::NavigationError& error) override;

private:
    // The folder to serve at start; records the running build on the way.
    std::string startPath(const Json& settings) const;
    void addInjectedScripts(const Json& settings);
    void handleStopScroll();

    localserver::LocalOrigin origin_;
    std::string basePath_;
    std::shared_ptr<VRLAssetHandler> handler_;
};

}  // namespace pallad
