#pragma once

#include <memory>
#include <optional>
#include <string>

#include "BrowserLayout.h"
#include "InAppBrowserOptions.h"
#include "base/Json.h"
#include "platform/WebView.h"
#include "web/PLDWebViewUIDelegate.h"

namespace pallad {

// What the browser tells the plugin that opened it; main thread.
class PLDInAppBrowserNavigationDelegate {
public:
    virtual ~PLDInAppBrowserNavigationDelegate() = default;
    // Decides alone whether the navigation goes ahead.
    virtual bool browserShouldAllowNavigation(const platform::NavigationAction& action) = 0;
    virtual void browserDidStartNavigation() = 0;
    virtual void browserDidFinishNavigation() = 0;
    virtual void browserDidFailNavigation(const platform::NavigationError& error) = 0;
    // The page posted `body` to "pallad_iab".
    virtual void browserDidReceiveMessage(const Json& body) = 0;
    // The browser has gone from the screen after close().
    virtual void browserExit() = 0;
};

// The browser's own view: a web view that is not the application's, a
// toolbar with close, back and forward buttons, an address label and a
// spinner, laid out from the options it was opened with.
class PLDWKInAppBrowserViewController final : public platform::WebViewNavigationDelegate,
                                              public std::enable_shared_from_this<PLDWKInAppBrowserViewController> {
public:
    // `settings` are the application's preferences with lower-cased keys;
    // `bounds` the size of the view the browser will cover.
    static std::shared_ptr<PLDWKInAppBrowserViewController> create(const browser::InAppBrowserOptions& options,
                                                                   const Json& settings, platform::Size bounds,
                                                                   PLDInAppBrowserNavigationDelegate* delegate);
    ~PLDWKInAppBrowserViewController() override;

    std::shared_ptr<platform::View> view() const { return view_; }
    std::shared_ptr<platform::WebView> webView() const { return webView_; }
    const browser::BrowserLayout& layout() const { return layout_; }
    const std::optional<std::string>& currentURL() const { return currentURL_; }
    const std::shared_ptr<platform::ToolbarView>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::LabelView>& addressLabel() const { return addressLabel_; }
    const std::shared_ptr<platform::SpinnerView>& spinner() const { return spinner_; }

    void setCloseButtonTitle(const std::optional<std::string>& caption, const std::optional<std::string>& color,
                             std::size_t index);
    void showLocationBar(bool show);
    void showToolBar(bool show, const std::string& position);
    void navigateTo(const std::string& url);
    void goBack();
    void goForward();
    // Leaves the screen on a later turn, then tells the delegate once.
    void close();
    // The delegate goes away: nothing more reaches it.
    void detachDelegate() { delegate_ = nullptr; }

    // The web view's navigations.
    bool webViewShouldAllowNavigation(platform::WebView& webView, const platform::NavigationAction& action) override;
    void webViewDidStartNavigation(platform::WebView& webView) override;
    void webViewDidFinishNavigation(platform::WebView& webView) override;
    void webViewDidFailNavigation(platform::WebView& webView, const platform::NavigationError& error) override;
    void webViewWebContentProcessDidTerminate(platform::WebView& webView) override;

private:
    PLDWKInAppBrowserViewController(const browser::InAppBrowserOptions& options, const Json& settings,
                                    PLDInAppBrowserNavigationDelegate* delegate);
    void createViews(platform::Size bounds);
    void applyLayout();
    void updateButtons();
    std::optional<std::string> setting(const std::string& key) const;

    browser::InAppBrowserOptions options_;
    Json settings_;
    PLDInAppBrowserNavigationDelegate* delegate_;
    browser::BrowserLayout layout_;
    std::optional<std::string> currentURL_;
    bool exiting_ = false;
    std::shared_ptr<platform::View> view_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ToolbarView> toolbar_;
    std::shared_ptr<platform::LabelView> addressLabel_;
    std::shared_ptr<platform::SpinnerView> spinner_;
    std::unique_ptr<PLDDialogsOnlyUIDelegate> dialogs_;  // only the browser's own controls close it
};

}  // namespace pallad
