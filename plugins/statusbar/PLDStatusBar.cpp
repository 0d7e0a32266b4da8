/*
 * Drives the platform's status bar from page commands and preferences, and reports taps and
 * visibility changes back to the page. Overlay and background colour are stored here first, then
 * `layOut` pushes the colour and the web view's top offset to the bar. Hiding and showing go
 * through the bar, whose visibility handler updates the state, lays out again and sends the event.
 * Events share one callback id, stored by `_ready`; before that call they are dropped.
 */
#include "PLDStatusBar.h"

#include <array>
#include <utility>

#include "StatusBarLayout.h"
#include "base/Log.h"
#include "base/TextCase.h"
#include "core/ColorText.h"
#include "core/PLDPluginResult.h"
#include "core/PLDViewController.h"
#include "core/Preferences.h"
#include "platform/Platform.h"

namespace pallad {

using platform::Color;
using platform::StatusBarStyle;

namespace {

// A preference's truth: texts by the platform's rule, numbers and booleans as
// they are.
bool preferenceIsTrue(const Json& value) {
    // 0.5 counts as true and 0 as false; null, arrays and objects are false.
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return platformTextToBool(value.get<std::string>());
    return false;
}

std::string textArgument(const PLDInvokedUrlCommand& command, const char* fallback) {
    // A missing argument and one that is not text both give the fallback.
    const auto argument = command.argumentAtIndex(0);
    return argument && argument->is_string() ? argument->get<std::string>() : fallback;
}

}  // namespace

PLDStatusBar::PLDStatusBar() : PLDPlugin(kClassName) {
    addAction("_ready", &PLDStatusBar::ready);
    addAction("overlaysWebView", &PLDStatusBar::overlaysWebView);
    addAction("styleDefault", &PLDStatusBar::styleDefault);
    addAction("styleLightContent", &PLDStatusBar::styleLightContent);
    // The older dark styles both mean light content on a dark strip.
    addAction("styleBlackTranslucent", &PLDStatusBar::styleLightContent);
    addAction("styleBlackOpaque", &PLDStatusBar::styleLightContent);
    addAction("backgroundColorByName", &PLDStatusBar::backgroundColorByName);
    addAction("backgroundColorByHexString", &PLDStatusBar::backgroundColorByHexString);
    addAction("hide", &PLDStatusBar::hide);
    addAction("show", &PLDStatusBar::show);
}

void PLDStatusBar::pluginInitialize() {
    if (auto* bar = platform::statusBarIfInstalled()) {
        // The bar holds these handlers and may call them after the plugin is gone, so they keep a
        // weak reference and then do nothing. It is taken here and not in the constructor, where
        // no shared pointer owns the object yet.
        const std::weak_ptr<PLDPlugin> self = weak_from_this();
        bar->setTapHandler([self] {
            if (auto plugin = self.lock()) static_cast<PLDStatusBar&>(*plugin).onTap();
        });
        bar->setVisibilityHandler([self](bool visible) {
            auto plugin = self.lock();
            if (!plugin) return;
            auto& statusBar = static_cast<PLDStatusBar&>(*plugin);
            statusBar.visible_ = visible;
            statusBar.layOut();
            statusBar.sendEvent(PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus_OK, visible));
        });
        // Starts from the bar's real state, which `_ready` later reports; without a bar the member
        // keeps its initial value.
        visible_ = !bar->hidden();
    }
    if (const auto color = preference("StatusBarBackgroundColor"); color && color->is_string()) {
        setBackgroundFromHex(color->get<std::string>());
    }
    if (const auto style = preference("StatusBarStyle"); style && style->is_string()) {
        setStyleByName(style->get<std::string>());
    }
    const auto scrollToTop = preference("StatusBarDefaultScrollToTop");
    scrollsToTopOnTap_ = scrollToTop && preferenceIsTrue(*scrollToTop);
    // Needed even though a valid colour has already laid out: with no colour preference, or an
    // unreadable one, nothing has placed the web view yet.
    layOut();
}

std::optional<Json> PLDStatusBar::preference(std::string_view key) const {
    const auto controller = viewController();
    if (!controller) return std::nullopt;
    return palladSettingForKey(controller->settings(), key);
}

void PLDStatusBar::ready(const PLDInvokedUrlCommand& command) {
    eventsCallbackId_ = command.callbackId();
    // The first answer gives the current visibility in the same form as later changes, so the page
    // needs one handler for both.
    sendEvent(PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus_OK, visible_));
    // The overlay preference takes effect only here, not at initialization. A repeated `_ready`
    // applies it again, over whatever `overlaysWebView` set in between; without the preference the
    // current value stays.
    if (const auto overlays = preference("StatusBarOverlaysWebView")) setOverlaysWebView(preferenceIsTrue(*overlays));
}

void PLDStatusBar::overlaysWebView(const PLDInvokedUrlCommand& command) {
    const auto argument = command.argumentAtIndex(0);
    // Only false or a zero number turns the overlay off. A missing argument, null or text, even
    // "false", turns it on.
    const bool isNumber = argument && (argument->is_boolean() || argument->is_number());
    setOverlaysWebView(!isNumber || preferenceIsTrue(*argument));
}

void PLDStatusBar::styleDefault(const PLDInvokedUrlCommand&) { setStyle(StatusBarStyle::DarkContent); }

void PLDStatusBar::styleLightContent(const PLDInvokedUrlCommand&) { setStyle(StatusBarStyle::LightContent); }

void PLDStatusBar::backgroundColorByName(const PLDInvokedUrlCommand& command) {
    const std::string name = textArgument(command, "black");
    // The outer optional tells whether the name is known, the inner one holds the colour. "clear"
    // is a known name with no colour, so it reaches `setBackground` as an empty value and is not
    // logged as unknown.
    if (const auto color = paletteColor(name)) {
        setBackground(*color);
    } else {
        log("PLDStatusBar: \"{}\" is not a colour name; the strip keeps its colour", oneLine(name));
    }
}

void PLDStatusBar::backgroundColorByHexString(const PLDInvokedUrlCommand& command) {
    setBackgroundFromHex(textArgument(command, "#000000"));
}

void PLDStatusBar::hide(const PLDInvokedUrlCommand&) { setHidden(true); }

void PLDStatusBar::show(const PLDInvokedUrlCommand&) { setHidden(false); }

std::optional<std::optional<Color>> PLDStatusBar::paletteColor(std::string_view name) {
    struct Named {
        std::string_view name;
        std::optional<Color> color;
    };
    static constexpr std::array<Named, 15> palette{{
        {"black", Color{0, 0, 0}},
        {"darkGray", Color{85, 85, 85}},
        {"lightGray", Color{170, 170, 170}},
        {"white", Color{255, 255, 255}},
        {"gray", Color{128, 128, 128}},
        {"red", Color{255, 0, 0}},
        {"green", Color{0, 255, 0}},
        {"blue", Color{0, 0, 255}},
        {"cyan", Color{0, 255, 255}},
        {"yellow", Color{255, 255, 0}},
        {"magenta", Color{255, 0, 255}},
        {"orange", Color{255, 128, 0}},
        {"purple", Color{128, 0, 128}},
        {"brown", Color{153, 102, 51}},
        {"clear", std::nullopt},
    }};
    for (const auto& entry : palette) {
        // The match is exact, case included: "darkGray" is found, "darkgray" is not.
        if (entry.name == name) return entry.color;
    }
    return std::nullopt;
}

void PLDStatusBar::setOverlaysWebView(bool overlays) {
    // An unchanged value needs no new layout.
    if (overlays == overlays_) return;
    overlays_ = overlays;
    layOut();
}

void PLDStatusBar::setBackgroundFromHex(const std::string& text) {
    if (const auto color = colorFromHexText(text)) {
        setBackground(*color);
    } else {
        log("PLDStatusBar: \"{}\" is not a #RRGGBB colour; the strip keeps its colour", text);
    }
}

void PLDStatusBar::setBackground(std::optional<Color> color) {
    // The colour is stored even under overlay, where `layOut` does not show it. Setting red while
    // overlaid changes nothing visible, and the strip turns red once the overlay ends.
    background_ = color;
    layOut();
}

void PLDStatusBar::setStyleByName(const std::string& name) {
    // Case is ignored here, so "BlackOpaque" and "blackopaque" both give light content. Any other
    // name leaves the style as it is.
    const std::string lower = lowercased(name);
    if (lower == "default") {
        setStyle(StatusBarStyle::DarkContent);
    } else if (lower == "lightcontent" || lower == "blacktranslucent" || lower == "blackopaque") {
        setStyle(StatusBarStyle::LightContent);
    }
}

void PLDStatusBar::setStyle(StatusBarStyle style) {
    // The style is not stored in the plugin, so without a bar the request has no later effect.
    if (auto* bar = platform::statusBarIfInstalled()) bar->setStyle(style);
}

void PLDStatusBar::setHidden(bool hidden) {
    // Set before the bar is told, so the value holds even without a bar and `_ready` reports what
    // was last asked for.
    visible_ = !hidden;
    auto* bar = platform::statusBarIfInstalled();
    // The bar reports the change, which lays the web view out again.
    if (bar) bar->setHidden(hidden);
}

void PLDStatusBar::layOut() {
    auto* bar = platform::statusBarIfInstalled();
    if (!bar) return;
    // Under overlay the strip is see-through: the page shows beneath it.
    bar->setBackground(overlays_ ? std::nullopt : background_);
    // Height, inset and hidden state are read from the bar at each layout, not from `visible_`, so
    // the offset follows what the bar reports now.
    bar->setWebViewTop(webViewTopOffset({.barHeight = bar->height(),
                                         .topSafeAreaInset = bar->topSafeAreaInset(),
                                         .overlaysWebView = overlays_,
                                         .hidden = bar->hidden()}));
}

void PLDStatusBar::onTap() {
    // The page hears of the tap whether or not the scroll preference is on; the preference decides
    // only the scroll below.
    sendEvent(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, {{"type", "tap"}}));
    if (!scrollsToTopOnTap_) return;
    if (auto delegate = commandDelegate()) delegate->evalJs("window.scrollTo(0, 0);");
}

void PLDStatusBar::sendEvent(const PLDPluginResult& result) {
    auto delegate = commandDelegate();
    // No callback id is stored until `_ready`, so earlier events are lost, not queued. `_ready`
    // makes up for missed visibility changes by sending the current state.
    if (!eventsCallbackId_ || !delegate) return;
    // The result comes in as const, so the keep flag is set on a copy. Without the flag the
    // callback would end with its first event, and later taps and changes would not reach the
    // page.
    auto event = result;
    event.setKeepCallback(true);
    delegate->sendPluginResult(event, eventsCallbackId_);
}

}  // namespace pallad
