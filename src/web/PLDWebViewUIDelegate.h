#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace pallad {

// The page's alert, confirm and prompt dialogs as native alerts titled with
// the application's name, with "OK" and "Cancel" from its localized strings;
// the page's new windows as web views over `presenter`, or, when new windows
// are not allowed, as loads in the page's own web view.
class PLDWebViewUIDelegate : public platform::WebViewUIDelegate {
public:
    PLDWebViewUIDelegate(std::string title, bool allowNewWindows, std::weak_ptr<platform::View> presenter);
    ~PLDWebViewUIDelegate() override;

    void runAlert(const std::string& message, std::function<void()> completion) override;
    void runConfirm(const std::string& message, std::function<void(bool)> completion) override;
    void runPrompt(const std::string& message, const std::string& defaultText,
                   std::function<void(std::optional<std::string>)> completion) override;

    std::shared_ptr<platform::WebView> webViewCreateWebView(platform::WebView& opener,
                                                            const platform::NavigationAction& action) override;
    // Dismisses the window of `webView` if it is one of ours; the page of
    // the application's own web view closing it ends the application.
    void webViewDidClose(platform::WebView& webView) override;

    const std::string& title() const { return title_; }
    bool allowNewWindows() const { return allowNewWindows_; }
    const std::vector<std::shared_ptr<platform::WebView>>& windows() const { return windows_; }

private:
    static void dismiss(platform::WebView& window);

    std::string title_;
    bool allowNewWindows_;
    std::weak_ptr<platform::View> presenter_;
    std::vector<std::shared_ptr<platform::WebView>> windows_;
};

// Dialogs titled with `title` for a web view the page cannot close: its
// window.close() does nothing and its new windows load in its own view.
class PLDDialogsOnlyUIDelegate final : public PLDWebViewUIDelegate {
public:
    explicit PLDDialogsOnlyUIDelegate(std::string title) : PLDWebViewUIDelegate(std::move(title), false, {}) {}
    void webViewDidClose(platform::WebView&) override {}
};

}  // namespace pallad
