#pragma once

#include <functional>
#include <optional>

#include "platform/View.h"

namespace pallad::platform {

enum class StatusBarStyle { DarkContent = 0, LightContent = 1 };

// The strip at the top of the application's window that stands for the
// system status bar: it carries the window's title and controls, so hiding
// it only collapses it, and the web view's top follows what the plugin asks.
class StatusBar {
public:
    virtual ~StatusBar() = default;

    // The strip's height while shown.
    virtual double height() const = 0;
    // How far the web view's content must keep clear of the window's top.
    virtual double topSafeAreaInset() const = 0;
    virtual bool hidden() const = 0;

    // Reports the change through the visibility handler.
    virtual void setHidden(bool hidden) = 0;
    virtual void setStyle(StatusBarStyle style) = 0;
    // The strip's paint; nothing leaves it transparent over the web view.
    virtual void setBackground(std::optional<Color> color) = 0;
    // Where the web view starts below the window's top; it keeps the rest
    // of the window's height.
    virtual void setWebViewTop(double offset) = 0;

    // A click on the strip; a drag of the window is not one.
    virtual void setTapHandler(std::function<void()> handler) = 0;
    // Every change of the hidden state, whoever made it; true when visible.
    virtual void setVisibilityHandler(std::function<void(bool visible)> handler) = 0;
};

}  // namespace pallad::platform
