#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "core/PLDPlugin.h"
#include "platform/StatusBar.h"

namespace pallad {

// Lets the page show or hide the window's status strip, choose light or dark
// content, paint the strip and decide whether the web view runs under it.
// Taps on the strip and changes of its visibility reach the page as events
// on the channel that `_ready` opens; no other action answers.
class PLDStatusBar final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDStatusBar";

    PLDStatusBar();

    void pluginInitialize() override;
    // Events are for the page that asked for them.
    void onReset() override { eventsCallbackId_.reset(); }

    void ready(const PLDInvokedUrlCommand& command);
    void overlaysWebView(const PLDInvokedUrlCommand& command);
    void styleDefault(const PLDInvokedUrlCommand& command);
    void styleLightContent(const PLDInvokedUrlCommand& command);
    void backgroundColorByName(const PLDInvokedUrlCommand& command);
    void backgroundColorByHexString(const PLDInvokedUrlCommand& command);
    void hide(const PLDInvokedUrlCommand& command);
    void show(const PLDInvokedUrlCommand& command);

    // The colour of a palette name ("red", "darkGray", ...); "clear" is a
    // transparent strip, so nothing inside something.
    static std::optional<std::optional<platform::Color>> paletteColor(std::string_view name);

    bool overlays() const { return overlays_; }
    bool visible() const { return visible_; }

private:
    void setOverlaysWebView(bool overlays);
    // Keeps the colour for the strip; a text that is not "#RRGGBB" is logged
    // and changes nothing.
    void setBackgroundFromHex(const std::string& text);
    void setBackground(std::optional<platform::Color> color);
    void setStyleByName(const std::string& name);
    void setStyle(platform::StatusBarStyle style);
    void setHidden(bool hidden);
    // Puts the web view and the strip's paint where the state says.
    void layOut();
    void onTap();
    void sendEvent(const PLDPluginResult& result);
    std::optional<Json> preference(std::string_view key) const;

    bool overlays_ = true;
    bool visible_ = true;
    bool scrollsToTopOnTap_ = false;
    std::optional<platform::Color> background_ = platform::Color{0, 0, 0};
    std::optional<std::string> eventsCallbackId_;
};

}  // namespace pallad
