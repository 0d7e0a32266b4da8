#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/PLDPlugin.h"
#include "platform/View.h"

namespace pallad {

// Shows a web page apart from the application, as the desktop's browser
// would: the page cannot be scripted, and its events are only that it
// opened, loaded and was closed by the user.
class SafariViewController final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "SafariViewController";

    SafariViewController();
    ~SafariViewController() override;

    void dispose() override;

private:
    void isAvailable(const PLDInvokedUrlCommand& command);
    void show(const PLDInvokedUrlCommand& command);
    void hide(const PLDInvokedUrlCommand& command);
    // Takes the view off the screen, wherever this plugin put it.
    void dismissView();
    void send(const std::string& callbackId, const char* event, bool keep);

    std::shared_ptr<platform::SystemBrowserView> view_;
    // The view when it loads unseen inside the application's view.
    bool attached_ = false;
    std::optional<std::string> callbackId_;
    bool animated_ = false;
};

}  // namespace pallad
