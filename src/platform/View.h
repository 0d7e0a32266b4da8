#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pallad::platform {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Color {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    bool operator==(const Color&) const = default;
};

// A rectangle on screen with children stacked back to front.
class View {
public:
    virtual ~View() = default;

    virtual Rect frame() const = 0;
    virtual void setFrame(Rect frame) = 0;
    virtual bool isHidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual void setBackgroundColor(Color color) = 0;
    // Keeps the view covering its superview as that resizes.
    virtual void setFillsSuperview(bool fills) = 0;

    // Adds `view` on top of the other children.
    virtual void addSubview(const std::shared_ptr<View>& view) = 0;
    virtual void sendSubviewToBack(const std::shared_ptr<View>& view) = 0;
    virtual void removeFromSuperview() = 0;

    // Animates the opacity to `alpha` over `seconds`, then calls `completion`
    // (main thread).
    virtual void animateAlpha(double alpha, double seconds, std::function<void()> completion) = 0;

    // Makes the view the target of keyboard input.
    virtual void focus() = 0;
};

// A rounded box with a black drop shadow showing a centred, word-wrapped
// text in the system font: the look of a short message over the page.
class ToastView : public View {
public:
    virtual void setText(const std::string& text, Color color, double pointSize) = 0;
    // The room the text takes when wrapped within `most`, rounded up to whole
    // points.
    virtual Size measureText(Size most) const = 0;
    // Where the text sits inside the box.
    virtual void setTextFrame(Rect frame) = 0;
    virtual void setCornerRadius(double radius) = 0;
    // Called on the main thread when the user taps or clicks the view.
    virtual void setTapHandler(std::function<void()> handler) = 0;
};

class WebView;

// Creates views. Main thread only.
class ViewFactory {
public:
    virtual ~ViewFactory() = default;
    virtual std::shared_ptr<View> createView(Rect frame) = 0;
    // A view showing the picture in `file`, scaled to fit.
    virtual std::shared_ptr<View> createImageView(const std::filesystem::path& file, Rect frame) = 0;
    // Nothing when the platform has no web view to offer.
    virtual std::shared_ptr<WebView> createWebView(Rect frame) = 0;
    // Nothing when the platform has no toast view to offer.
    virtual std::shared_ptr<ToastView> createToastView(Rect /*frame*/) { return nullptr; }
};

}  // namespace pallad::platform
