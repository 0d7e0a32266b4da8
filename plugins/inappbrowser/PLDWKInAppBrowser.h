#pragma once

#include <memory>
#include <optional>
#include <string>

#include "BrowserScripts.h"
#include "PLDWKInAppBrowserViewController.h"
#include "core/PLDPlugin.h"

namespace pallad {

// Opens a URL for the page: in its own web view ("_self"), with the
// desktop's handler ("_system"), or in a browser over the application's
// view (any other target), whose page life comes back as events on the
// newest open's callback.
class PLDWKInAppBrowser final : public PLDPlugin, private PLDInAppBrowserNavigationDelegate {
public:
    static constexpr const char* kClassName = "PLDWKInAppBrowser";
    // The application store's site: its pages always go to the desktop.
    static constexpr const char* kStoreHost = "flathub.org";

    PLDWKInAppBrowser();
    ~PLDWKInAppBrowser() override;

    // The plugin initialised last.
    static std::shared_ptr<PLDWKInAppBrowser> getInstance();

    void pluginInitialize() override;
    void onReset() override;
    void dispose() override;

    const std::shared_ptr<PLDWKInAppBrowserViewController>& browser() const { return browser_; }
    bool isShown() const { return shown_; }

private:
    void open(const PLDInvokedUrlCommand& command);
    void close(const PLDInvokedUrlCommand& command);
    void show(const PLDInvokedUrlCommand& command);
    void hide(const PLDInvokedUrlCommand& command);
    void injectScriptCode(const PLDInvokedUrlCommand& command);
    void injectScriptFile(const PLDInvokedUrlCommand& command);
    void injectStyleCode(const PLDInvokedUrlCommand& command);
    void injectStyleFile(const PLDInvokedUrlCommand& command);
    void loadAfterBeforeload(const PLDInvokedUrlCommand& command);

    void openInInAppBrowser(const std::string& url, const std::string& optionsText);
    void openInSystem(const std::string& url);
    void showBrowser();
    void closeBrowser();
    void inject(browser::Injection kind, const PLDInvokedUrlCommand& command);
    void sendEvent(Json event, bool error = false);

    bool browserShouldAllowNavigation(const platform::NavigationAction& action) override;
    void browserDidStartNavigation() override;
    void browserDidFinishNavigation() override;
    void browserDidFailNavigation(const platform::NavigationError& error) override;
    void browserDidReceiveMessage(const Json& body) override;
    void browserExit() override;

    std::shared_ptr<PLDWKInAppBrowserViewController> browser_;
    std::optional<std::string> callbackId_;
    std::string beforeload_;
    bool waitForBeforeload_ = false;
    bool shown_ = false;
    browser::InjectionTokens tokens_;
};

}  // namespace pallad
