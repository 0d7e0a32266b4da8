#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/WebView.h"
#include "platform/gtk/DesktopViews.h"

typedef struct _GtkWidget GtkWidget;

namespace pallad::platform {

class DesktopWebView;

// A page shown as the desktop's browser would show it: a bar with "Done"
// and the page's host over a web view with a private data store and
// nothing of the application's. Presented, it is a window of its own.
class DesktopSystemBrowserView final : public DesktopViewOf<SystemBrowserView>, private WebViewNavigationDelegate {
public:
    DesktopSystemBrowserView();
    ~DesktopSystemBrowserView() override;

    void load(const std::string& url, bool readerMode) override;
    void setTints(std::optional<Color> controls, std::optional<Color> bar) override;
    void setInitialLoadHandler(std::function<void(bool)> handler) override { loadHandler_ = std::move(handler); }
    void setDoneHandler(std::function<void()> handler) override { doneHandler_ = std::move(handler); }
    void present(bool animated) override;
    void dismiss(bool animated) override;

    std::shared_ptr<DesktopWebView> webView() const { return web_; }
    GtkWidget* window() const { return window_; }

private:
    // The user is done with the page: by its button or by closing its window.
    void done();
    void showHostOf(const std::string& url);

    bool webViewShouldAllowNavigation(WebView&, const NavigationAction&) override { return true; }
    void webViewDidStartNavigation(WebView&) override {}
    void webViewDidFinishNavigation(WebView& webView) override;
    void webViewDidFailNavigation(WebView& webView, const NavigationError& error) override;
    void webViewWebContentProcessDidTerminate(WebView& webView) override { webView.reload(); }
    void initialLoadEnded(bool loaded);

    std::shared_ptr<DesktopWebView> web_;
    GtkWidget* bar_;
    GtkWidget* doneButton_;
    GtkWidget* hostLabel_;
    GtkWidget* window_ = nullptr;
    bool initialLoadReported_ = false;
    std::function<void(bool)> loadHandler_;
    std::function<void()> doneHandler_;
};

}  // namespace pallad::platform
