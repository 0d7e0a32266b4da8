#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// One line of text, cut at its end when it does not fit.
class LabelView : public View {
public:
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
    virtual void setTextColor(Color color) = 0;
};

// A small turning wheel shown while something loads; hidden while stopped.
class SpinnerView : public View {
public:
    virtual void startAnimating() = 0;
    virtual void stopAnimating() = 0;
    virtual bool isAnimating() const = 0;
};

// One entry of a toolbar, left to right.
struct ToolbarItem {
    enum class Kind { Button, DoneButton, FlexibleSpace, FixedSpace };
    Kind kind = Kind::Button;
    std::string title;  // of a button; a done button says "Done"
    double width = 0;   // of a fixed space
    std::optional<Color> tint;
    bool enabled = true;
    std::function<void()> action;  // main thread
};

// A bar of buttons and spaces.
class ToolbarView : public View {
public:
    virtual void setItems(std::vector<ToolbarItem> items) = 0;
    virtual const std::vector<ToolbarItem>& items() const = 0;
    virtual void setItemEnabled(std::size_t index, bool enabled) = 0;
    // The bar's paint; nothing leaves the platform's.
    virtual void setBarTint(std::optional<Color> tint) = 0;
    virtual void setTranslucent(bool translucent) = 0;
};

// A page shown apart from the application, as the desktop's browser would
// show it: no bridge, data of its own (the application never sees its
// cookies), a bar with "Done" and the page's host. Presented, it has a
// window of its own; as a subview it loads unseen.
class SystemBrowserView : public View {
public:
    virtual void load(const std::string& url, bool readerMode) = 0;
    // The colours of the bar's controls and of the bar; nothing keeps the
    // platform's.
    virtual void setTints(std::optional<Color> controls, std::optional<Color> bar) = 0;
    // The first page finished loading, whether or not it succeeded.
    virtual void setInitialLoadHandler(std::function<void(bool loaded)> handler) = 0;
    // The user closed it with its "Done" button; it is already gone.
    virtual void setDoneHandler(std::function<void()> handler) = 0;
    virtual void present(bool animated) = 0;
    virtual void dismiss(bool animated) = 0;
};

class WebView;

// Where a web view keeps cookies and storage.
enum class WebsiteDataStore {
    App,      // the application's own, shared with its web view
    Private,  // its own, in memory, gone with the view
};

// Creates views. Main thread only.
class ViewFactory {
public:
    virtual ~ViewFactory() = default;
    virtual std::shared_ptr<View> createView(Rect frame) = 0;
    // A view showing the picture in `file`, scaled to fit.
    virtual std::shared_ptr<View> createImageView(const std::filesystem::path& file, Rect frame) = 0;
    // Nothing when the platform has no web view to offer.
    virtual std::shared_ptr<WebView> createWebView(Rect frame) = 0;
    // A web view for pages that are not the application's: none of the
    // bridge, the application's scripts or scheme handlers.
    virtual std::shared_ptr<WebView> createBrowserWebView(Rect frame, WebsiteDataStore store) = 0;
    // Whether debuggers may inspect the application's web views at all,
    // remote ones included. Decided before the first web view is made: an
    // engine may open its remote inspector with its first web view.
    virtual void allowWebInspection(bool /*allowed*/) {}
    // Nothing when the platform has no such view to offer.
    virtual std::shared_ptr<ToastView> createToastView(Rect /*frame*/) { return nullptr; }
    virtual std::shared_ptr<LabelView> createLabel(Rect /*frame*/) { return nullptr; }
    virtual std::shared_ptr<SpinnerView> createSpinner(Rect /*frame*/) { return nullptr; }
    virtual std::shared_ptr<ToolbarView> createToolbar(Rect /*frame*/) { return nullptr; }
    virtual bool offersSystemBrowserView() const { return false; }
    virtual std::shared_ptr<SystemBrowserView> createSystemBrowserView() { return nullptr; }
};

}  // namespace pallad::platform
