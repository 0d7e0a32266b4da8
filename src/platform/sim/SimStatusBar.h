#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/StatusBar.h"

namespace pallad::platform {

// A strip whose height and inset a test sets, which records what it was
// asked to show and lets the test tap it or hide it from outside.
class SimStatusBar final : public StatusBar {
public:
    double height() const override { return barHeight; }
    double topSafeAreaInset() const override { return inset; }
    bool hidden() const override { return isHidden; }

    void setHidden(bool hidden) override {
        if (hidden == isHidden) return;
        isHidden = hidden;
        if (visibilityHandler) visibilityHandler(!hidden);
    }
    void setStyle(StatusBarStyle newStyle) override { style = newStyle; }
    void setBackground(std::optional<Color> color) override { background = color; }
    void setWebViewTop(double offset) override { webViewTop = offset; }
    void setTapHandler(std::function<void()> handler) override { tapHandler = std::move(handler); }
    void setVisibilityHandler(std::function<void(bool)> handler) override { visibilityHandler = std::move(handler); }

    // A click on the strip.
    void tap() {
        if (tapHandler) tapHandler();
    }

    double barHeight = 44;
    double inset = 0;
    bool isHidden = false;
    StatusBarStyle style = StatusBarStyle::DarkContent;
    std::optional<Color> background;
    double webViewTop = 0;
    std::function<void()> tapHandler;
    std::function<void(bool)> visibilityHandler;
};

}  // namespace pallad::platform
