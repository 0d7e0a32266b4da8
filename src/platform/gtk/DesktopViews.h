#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/View.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace pallad::platform {

// A view backed by a GTK widget. Containers are overlays: the first child
// fills the view and later ones are stacked above it, in order.
class DesktopViewNode {
public:
    explicit DesktopViewNode(GtkWidget* widget);  // takes a reference
    virtual ~DesktopViewNode();

    DesktopViewNode(const DesktopViewNode&) = delete;
    DesktopViewNode& operator=(const DesktopViewNode&) = delete;

    GtkWidget* widget() const { return widget_; }
    static DesktopViewNode& of(View& view) { return dynamic_cast<DesktopViewNode&>(view); }

protected:
    Rect frame_;
    void setBackground(Color color);
    // Sets one property of the widget's own CSS rule; an empty value drops it.
    void setStyleProperty(const std::string& property, const std::string& value) {
        setStyleProperty(widget_, property, value);
    }
    // The same for a widget the view made inside its own: the rule goes with
    // that widget.
    static void setStyleProperty(GtkWidget* widget, const std::string& property, const std::string& value);
    void applyAlpha(double alpha);
    // A view that never takes clicks lets them through to what is below,
    // whatever its alpha.
    void setTakesClicks(bool takes);
    // The frame the view has now: a view that fills its superview has its
    // superview's size once laid out, and so has one the window holds.
    Rect currentFrame() const;
    // Keeps the view's size and shares out a change of its superview's size
    // among its margins as they stand, as a box whose four margins are
    // flexible does.
    void setKeepsMarginsInProportion(bool keeps) { proportionalMargins_ = keeps; }
    void add(const std::shared_ptr<View>& view);
    void toBack(const std::shared_ptr<View>& view);
    void detach();
    void fade(double alpha, double seconds, std::function<void()> completion);
    // Lays the widget out in its superview: over all of it when it fills it,
    // else at its frame. A view outside our tree is left to its container.
    void place();

    bool fills_ = false;

private:
    void relayout();
    void watchChildPlacement();
    // Where the view goes in a superview of that size, unless it is laid out
    // by its alignment and margins.
    std::optional<Rect> proportionalFrame(Size superviewSize);

    GtkWidget* widget_;
    bool proportionalMargins_ = false;
    bool takesClicks_ = true;
    // The superview's size the frame was given for.
    std::optional<Size> placedIn_;
    std::vector<std::shared_ptr<View>> subviews_;
    DesktopViewNode* superview_ = nullptr;
    unsigned fadeSource_ = 0;
};

template <typename Base>
class DesktopViewOf : public Base, public DesktopViewNode {
public:
    explicit DesktopViewOf(GtkWidget* widget) : DesktopViewNode(widget) {}

    Rect frame() const override { return currentFrame(); }
    void setFrame(Rect frame) override;
    bool isHidden() const override;
    void setHidden(bool hidden) override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void setBackgroundColor(Color color) override { setBackground(color); }
    void setFillsSuperview(bool fills) override;
    void addSubview(const std::shared_ptr<View>& view) override { add(view); }
    void sendSubviewToBack(const std::shared_ptr<View>& view) override { toBack(view); }
    void removeFromSuperview() override { detach(); }
    void animateAlpha(double alpha, double seconds, std::function<void()> completion) override {
        fade(alpha, seconds, std::move(completion));
    }
    void focus() override;
};

// The colour as CSS writes it: "#rrggbb".
std::string cssColor(Color color);

// Where a box with flexible margins goes when its superview's size changes
// from `before` to `now`: the change is shared between the margins on each
// axis in proportion to them (evenly when both are zero); the size stays.
Rect keepMarginsInProportion(Rect frame, Size before, Size now);

class DesktopViewFactory final : public ViewFactory {
public:
    std::shared_ptr<View> createView(Rect frame) override;
    std::shared_ptr<View> createImageView(const std::filesystem::path& file, Rect frame) override;
    std::shared_ptr<WebView> createWebView(Rect frame) override;
    std::shared_ptr<WebView> createBrowserWebView(Rect frame, WebsiteDataStore store) override;
    std::shared_ptr<ToastView> createToastView(Rect frame) override;
    std::shared_ptr<LabelView> createLabel(Rect frame) override;
    std::shared_ptr<SpinnerView> createSpinner(Rect frame) override;
    std::shared_ptr<ToolbarView> createToolbar(Rect frame) override;
    bool offersSystemBrowserView() const override { return true; }
    std::shared_ptr<SystemBrowserView> createSystemBrowserView() override;

    void allowWebInspection(bool allowed) override;

    // Scripts every web view made from now on runs at the start of each
    // document: how the runner tells pages about their surroundings.
    void addUserScriptForNewWebViews(std::string source) { userScripts_.push_back(std::move(source)); }

    // The application's web views and its in-app browsers' share one
    // session: made from now on, they keep their website data in `data` and
    // their caches in `caches` (folders of the application's own), across
    // runs. Until then they keep them in memory, for the run.
    void keepWebsiteDataIn(const std::filesystem::path& data, const std::filesystem::path& caches);

private:
    WebKitNetworkSession* appSession();

    std::vector<std::string> userScripts_;
    // The folders for website data and caches, when they are kept.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> websiteFolders_;
    // The session of the web views made from now on; the process keeps it.
    WebKitNetworkSession* appSession_ = nullptr;
};

}  // namespace pallad::platform
