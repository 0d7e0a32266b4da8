#pragma once

#include <string>

#include "platform/WebView.h"

namespace pallad {

// The page's alert, confirm and prompt dialogs as native alerts titled with
// the application's name, with "OK" and "Cancel" from its localized strings.
class PLDWebViewUIDelegate final : public platform::WebViewUIDelegate {
public:
    PLDWebViewUIDelegate(std::string title, bool allowNewWindows);

    void runAlert(const std::string& message, std::function<void()> completion) override;
    void runConfirm(const std::string& message, std::function<void(bool)> completion) override;
    void runPrompt(const std::string& message, const std::string& defaultText,
                   std::function<void(std::optional<std::string>)> completion) override;

    const std::string& title() const { return title_; }
    bool allowNewWindows() const { return allowNewWindows_; }

private:
    std::string title_;
    bool allowNewWindows_;
};

}  // namespace pallad
