#pragma once

#include <functional>
#include <string>

#include "platform/gtk/DesktopViews.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _GtkGesture GtkGesture;
typedef struct _cairo cairo_t;

namespace pallad::platform {

// A toast drawn by GTK: the box is the widget's CSS (paint, rounded corners,
// shadow), the text is laid out by Pango in the system font and drawn at its
// frame. The box keeps its margins in proportion when the window resizes.
class DesktopToastView final : public DesktopViewOf<ToastView> {
public:
    DesktopToastView();
    ~DesktopToastView() override;

    void setFrame(Rect frame) override;
    void setText(const std::string& text, Color color, double pointSize) override;
    Size measureText(Size most) const override;
    void setTextFrame(Rect frame) override;
    void setCornerRadius(double radius) override;
    void setTapHandler(std::function<void()> handler) override { tapHandler_ = std::move(handler); }

private:
    // The text laid out `width` points wide, centred and word-wrapped.
    PangoLayout* layout(double width) const;
    void draw(cairo_t* cairo) const;

    std::string text_;
    Color textColor_{255, 255, 255};
    double pointSize_ = 13;
    Rect textFrame_;
    std::function<void()> tapHandler_;
    GtkGesture* click_;  // owned by the widget
};

}  // namespace pallad::platform
