#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/View.h"

typedef struct _GtkWidget GtkWidget;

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

    GtkWidget* widget_;
    std::vector<std::shared_ptr<View>> subviews_;
    DesktopViewNode* superview_ = nullptr;
    unsigned fadeSource_ = 0;
    void* cssProvider_ = nullptr;
};

template <typename Base>
class DesktopViewOf : public Base, public DesktopViewNode {
public:
    explicit DesktopViewOf(GtkWidget* widget) : DesktopViewNode(widget) {}

    Rect frame() const override { return frame_; }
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

class DesktopViewFactory final : public ViewFactory {
public:
    std::shared_ptr<View> createView(Rect frame) override;
    std::shared_ptr<View> createImageView(const std::filesystem::path& file, Rect frame) override;
    std::shared_ptr<WebView> createWebView(Rect frame) override;

    // Scripts every web view made from now on runs at the start of each
    // document: how the runner tells pages about their surroundings.
    void addUserScriptForNewWebViews(std::string source) { userScripts_.push_back(std::move(source)); }

private:
    std::vector<std::string> userScripts_;
};

}  // namespace pallad::platform
