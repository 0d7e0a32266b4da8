#pragma once

#include <functional>
#include <optional>

#include "platform/StatusBar.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _GdkEvent GdkEvent;

namespace pallad::platform {

// The window's header bar, laid over the top of its content: it shows the
// window's title and controls, moves the window when dragged and stands for
// the system status bar. Until someone says otherwise it is painted by the
// theme and the content starts below it, as a plain title bar would.
class DesktopStatusBar final : public StatusBar {
public:
    DesktopStatusBar() = default;
    ~DesktopStatusBar() override;

    DesktopStatusBar(const DesktopStatusBar&) = delete;
    DesktopStatusBar& operator=(const DesktopStatusBar&) = delete;

    // Puts the strip into `window` in place of its own title bar; the
    // window's content goes below it through setContent().
    void attach(GtkWindow* window);
    void setContent(GtkWidget* content);
    GtkWidget* strip() const { return strip_; }

    double height() const override;
    double topSafeAreaInset() const override { return 0; }
    bool hidden() const override { return hidden_; }
    void setHidden(bool hidden) override;
    void setStyle(StatusBarStyle style) override;
    void setBackground(std::optional<Color> color) override;
    void setWebViewTop(double offset) override;
    void setTapHandler(std::function<void()> handler) override { tapHandler_ = std::move(handler); }
    void setVisibilityHandler(std::function<void(bool)> handler) override {
        visibilityHandler_ = std::move(handler);
    }

private:
    // A press of the primary button on the strip, followed to its release.
    struct Press {
        bool down = false;
        bool onControl = false;
        bool moved = false;
        double x = 0;
        double y = 0;
    };

    bool ensureStrip();
    void watchClicks();
    void follow(GdkEvent* event);
    void applyLook();
    void applyContentTop();

    GtkWidget* strip_ = nullptr;  // a header bar, referenced
    GtkWidget* frame_ = nullptr;  // the overlay holding content and strip, referenced
    GtkWidget* content_ = nullptr;
    GtkCssProvider* look_ = nullptr;
    void* clicks_ = nullptr;  // the strip's event controller
    Press press_;

    bool hidden_ = false;
    StatusBarStyle style_ = StatusBarStyle::DarkContent;
    bool styled_ = false;
    // Unset: the theme's paint. Set to nothing: see-through.
    std::optional<std::optional<Color>> background_;
    // Unset: the content starts below the strip.
    std::optional<double> contentTop_;
    std::function<void()> tapHandler_;
    std::function<void(bool)> visibilityHandler_;
};

}  // namespace pallad::platform
