/*
 * Turns a page's dialogs and new windows into calls on the platform layer. Each dialog becomes a
 * native alert, and the button chosen is translated into the value the completion expects. A
 * window made for the page takes over the opener's delegates and is held in windows_ until its
 * page closes it or this object goes away. Both endings pass through dismiss, which cuts the
 * window's links back to its delegates and then takes it off the screen.
 */
#include "web/PLDWebViewUIDelegate.h"

#include <algorithm>

#include "core/MainBundleText.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

std::string localized(const char* key) { return mainBundleLocalizedString(key); }

}  // namespace

PLDWebViewUIDelegate::PLDWebViewUIDelegate(std::string title, bool allowNewWindows,
                                           std::weak_ptr<platform::View> presenter)
    : title_(std::move(title)), allowNewWindows_(allowNewWindows), presenter_(std::move(presenter)) {}

void PLDWebViewUIDelegate::runAlert(const std::string& message, std::function<void()> completion) {
    platform::alerts().present({title_, message, {{localized("OK"), false}}, std::nullopt},
                               [completion = std::move(completion)](platform::AlertAnswer) { completion(); });
}

void PLDWebViewUIDelegate::runConfirm(const std::string& message, std::function<void(bool)> completion) {
    // Answers come back as the index of the button, so the order of the list matters: 0 is OK and
    // gives true, 1 is Cancel and gives false.
    platform::alerts().present(
        {title_, message, {{localized("OK"), false}, {localized("Cancel"), true}}, std::nullopt},
        [completion = std::move(completion)](platform::AlertAnswer answer) { completion(answer.button == 0); });
}

void PLDWebViewUIDelegate::runPrompt(const std::string& message, const std::string& defaultText,
                                     std::function<void(std::optional<std::string>)> completion) {
    platform::alerts().present({title_, message, {{localized("OK"), false}, {localized("Cancel"), true}}, defaultText},
                               [completion = std::move(completion)](platform::AlertAnswer answer) {
                                   // The text counts only when button 0, OK, was chosen. Any other
                                   // answer gives nullopt, whatever the field held.
                                   if (answer.button == 0) completion(std::move(answer.text));
                                   else completion(std::nullopt);
                               });
}

std::shared_ptr<platform::WebView> PLDWebViewUIDelegate::webViewCreateWebView(platform::WebView& opener,
                                                                            const platform::NavigationAction& action) {
    if (!allowNewWindows_) {
        // The opener goes to the address itself, and the null result says that no window was made.
        opener.loadRequest({action.url});
        return nullptr;
    }
    auto window = opener.createRelatedWebView(opener.frame());
    // With the opener's delegates, the new window's dialogs, further windows and closing are
    // handled by the same objects as the opener's.
    window->setUIDelegate(opener.uiDelegate());
    window->setNavigationDelegate(opener.navigationDelegate());
    window->setFillsSuperview(true);
    // The presenter is held weakly. If it is gone, the window is still created and tracked, but
    // has no view to lie in.
    if (auto presenter = presenter_.lock()) presenter->addSubview(window);
    windows_.push_back(window);
    return window;
}

void PLDWebViewUIDelegate::webViewDidClose(platform::WebView& webView) {
    // The caller passes a reference, so the window is recognised by its address.
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& window) { return window.get() == &webView; });
    if (it == windows_.end()) {
        // The application's own page closing its window ends the
        // application, as closing the window would.
        platform::application().terminate(0);
        return;
    }
    // Kept until the web view has finished telling us.
    auto window = std::move(*it);
    windows_.erase(it);
    dismiss(*window);
    // Its page is still telling us about the closing: let it finish.
    platform::mainQueue().post("release closed window", [window] {});
}

// A window may outlive us a little: it must not call back.
void PLDWebViewUIDelegate::dismiss(platform::WebView& window) {
    window.setUIDelegate(nullptr);
    window.setNavigationDelegate(nullptr);
    window.removeFromSuperview();
}

PLDWebViewUIDelegate::~PLDWebViewUIDelegate() {
    for (const auto& window : windows_) dismiss(*window);
}

}  // namespace pallad
