/*
 * Backs the platform's views with GTK widgets and makes them through a factory. A node holds a
 * reference to its widget, a list that shares ownership of its subviews, and a bare pointer up to
 * its superview. add(), detach() and toBack() edit that list and then have relayout() bring the
 * GtkOverlay into line with it, while a new frame or fill flag goes through place() to the
 * widget's alignment, margins and size request. The factory's non-private web views share a
 * network session made on first need.
 */
#include "platform/gtk/DesktopViews.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/CBoundary.h"
#include "platform/WebView.h"
#include "platform/gtk/DesktopBrowserViews.h"
#include "platform/gtk/DesktopSystemBrowserView.h"
#include "platform/gtk/DesktopToastView.h"
#include "platform/gtk/DesktopWebView.h"
#include "platform/gtk/GlibHandles.h"
#include "platform/gtk/RemoteInspection.h"
#include "platform/gtk/WebsiteDataSession.h"

namespace pallad::platform {
namespace {

// A widget's own CSS rule: a class no other widget has, and a provider on the
// display holding that class's properties. It lives as long as the widget,
// which may outlive its view for a moment in GTK's hands.
struct WidgetStyle {
    std::string className;
    GObjectRef<GdkDisplay> display;
    GObjectRef<GtkCssProvider> provider;
    std::map<std::string, std::string> properties;

    // The display holds its own reference to the provider, so without this call the rule would
    // stay there after the widget is gone. The members are released after this body, so both are
    // still valid here.
    ~WidgetStyle() {
        gtk_style_context_remove_provider_for_display(display.get(), GTK_STYLE_PROVIDER(provider.get()));
    }
};

}  // namespace

std::string cssColor(Color color) {
    return fmt::format("#{:02x}{:02x}{:02x}", color.red, color.green, color.blue);
}

// Sinking the floating reference makes it this node's own, so the widget lives at least as long as
// the node. The stored pointer lets the overlay's placement callback find the node from the
// widget; it is stored as a DesktopViewNode, the type it is cast back to.
DesktopViewNode::DesktopViewNode(GtkWidget* widget) : widget_(GTK_WIDGET(g_object_ref_sink(widget))) {
    g_object_set_data(G_OBJECT(widget_), "pallad-view", this);
    if (GTK_IS_OVERLAY(widget_)) watchChildPlacement();
}

DesktopViewNode::~DesktopViewNode() {
    // A running fade holds a bare pointer to this node. Removing its source frees the fade's state
    // as well, and its completion is not called.
    if (fadeSource_) g_source_remove(fadeSource_);
    detach();
    // A child that someone else holds (a toast fading out) outlives us.
    for (const auto& view : subviews_) of(*view).superview_ = nullptr;
    // The widget may live on in GTK's hands, and a placement callback must not find a dead node
    // through it.
    g_object_set_data(G_OBJECT(widget_), "pallad-view", nullptr);
    g_object_unref(widget_);
}

void DesktopViewNode::setBackground(Color color) { setStyleProperty("background-color", cssColor(color)); }

// The first non-empty value creates the class and its provider, and later calls reuse them. Each
// change rewrites the whole rule from the stored properties, because loading a provider replaces
// what it held. With a colour and a background set, the text is like ".pallad-view-0 { background:
// #202020; color: #ffffff; }", in the map's key order.
void DesktopViewNode::setStyleProperty(GtkWidget* widget, const std::string& property, const std::string& value) {
    static std::atomic<unsigned> next{0};
    auto* style = static_cast<WidgetStyle*>(g_object_get_data(G_OBJECT(widget), "pallad-style"));
    if (!style) {
        auto* display = gdk_display_get_default();
        // With no rule yet there is nothing for an empty value to drop. Without a display there is
        // nowhere to add one, and the property is not remembered.
        if (!display || value.empty()) return;
        style = new WidgetStyle{fmt::format("pallad-view-{}", next++), retained(display),
                                GObjectRef<GtkCssProvider>(gtk_css_provider_new()), {}};
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(style->provider.get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The widget owns the style from here on and deletes it when it is finalized.
        g_object_set_data_full(G_OBJECT(widget), "pallad-style", style, +[](gpointer data) noexcept {
            guardCallback("widget style release", [&] { delete static_cast<WidgetStyle*>(data); });
        });
        gtk_widget_add_css_class(widget, style->className.c_str());
    }
    if (value.empty()) {
        style->properties.erase(property);
    } else {
        style->properties[property] = value;
    }
    std::string css = fmt::format(".{} {{", style->className);
    for (const auto& [key, text] : style->properties) css += fmt::format(" {}: {};", key, text);
    css += " }";
    gtk_css_provider_load_from_data(style->provider.get(), css.c_str(), -1);
}

// A transparent view must not swallow the clicks meant for what is below;
// one faded in again takes them.
void DesktopViewNode::applyAlpha(double alpha) {
    gtk_widget_set_opacity(widget_, alpha);
    gtk_widget_set_can_target(widget_, takesClicks_ && alpha > 0);
}

void DesktopViewNode::setTakesClicks(bool takes) {
    takesClicks_ = takes;
    // Clicks depend on both the flag and the opacity, so applying the present opacity again
    // recomputes them without a visible change.
    applyAlpha(gtk_widget_get_opacity(widget_));
}

Rect DesktopViewNode::currentFrame() const {
    // The window lays out the root of the tree: its size is what it got.
    if (!superview_ && gtk_widget_get_parent(widget_) && gtk_widget_get_width(widget_) > 0) {
        return {0, 0, static_cast<double>(gtk_widget_get_width(widget_)),
                static_cast<double>(gtk_widget_get_height(widget_))};
    }
    if (fills_ && superview_) {
        const int width = gtk_widget_get_width(superview_->widget_);
        const int height = gtk_widget_get_height(superview_->widget_);
        if (width > 0 && height > 0) return {0, 0, static_cast<double>(width), static_cast<double>(height)};
        // Before the superview is laid out its widget has no size, so the answer comes from the
        // superview's own frame, which may in turn ask further up.
        return {0, 0, superview_->currentFrame().width, superview_->currentFrame().height};
    }
    return frame_;
}

// A box 200 wide at x 50 in a space of 400 has margins of 50 and 150. When the space grows to 600,
// the left margin gets 200 * 50 / 200 = 50 more, so x becomes 100 and the right margin 300.
Rect keepMarginsInProportion(Rect frame, Size before, Size now) {
    const auto share = [](double margin, double size, double spaceBefore, double spaceNow) {
        const double otherMargin = spaceBefore - size - margin;
        const double room = spaceNow - size;
        // The two margins add up to the old space less the size. At zero or below there is no
        // proportion to keep and the division would fail or flip its sign, so the box is centred:
        // 200 wide in a space grown from 200 to 300, it goes to 50.
        if (margin + otherMargin <= 0) return room / 2;
        return margin + (spaceNow - spaceBefore) * margin / (margin + otherMargin);
    };
    return {share(frame.x, frame.width, before.width, now.width), share(frame.y, frame.height, before.height, now.height),
            frame.width, frame.height};
}

// GtkOverlay asks where each overlaid child goes on every layout; children
// that keep their margins in proportion answer for themselves.
void DesktopViewNode::watchChildPlacement() {
    g_signal_connect(widget_, "get-child-position",
                     G_CALLBACK(+[](GtkOverlay* overlay, GtkWidget* child, GdkRectangle* where, gpointer) noexcept -> gboolean {
                         return guardCallback("overlay child placement", FALSE, [overlay, child, where]() -> gboolean {
                             auto* node =
                                 static_cast<DesktopViewNode*>(g_object_get_data(G_OBJECT(child), "pallad-view"));
                             const Size size{static_cast<double>(gtk_widget_get_width(GTK_WIDGET(overlay))),
                                             static_cast<double>(gtk_widget_get_height(GTK_WIDGET(overlay)))};
                             const auto placed = node ? node->proportionalFrame(size) : std::nullopt;
                             // FALSE leaves the child to GTK's own placement by the alignment and
                             // margins that place() set.
                             if (!placed) return FALSE;
                             where->x = static_cast<int>(std::lround(placed->x));
                             where->y = static_cast<int>(std::lround(placed->y));
                             where->width = static_cast<int>(std::lround(placed->width));
                             where->height = static_cast<int>(std::lround(placed->height));
                             return TRUE;
                         });
                     }),
                     nullptr);
}

std::optional<Rect> DesktopViewNode::proportionalFrame(Size superviewSize) {
    if (!proportionalMargins_ || fills_) return std::nullopt;
    // If the superview had no size when place() ran, the first size seen here becomes the
    // reference. The frame is then used as given on that layout, and later sizes are measured
    // against it.
    if (!placedIn_) placedIn_ = superviewSize;
    return keepMarginsInProportion(frame_, *placedIn_, superviewSize);
}

// Children already in place stay there: a web view taken out and put back
// shows nothing until its page paints again.
void DesktopViewNode::relayout() {
    if (!GTK_IS_OVERLAY(widget_)) return;
    GtkOverlay* overlay = GTK_OVERLAY(widget_);
    std::vector<GtkWidget*> wanted;
    for (const auto& view : subviews_) wanted.push_back(of(*view).widget());
    std::vector<GtkWidget*> stacked;
    for (GtkWidget* child = gtk_widget_get_first_child(widget_); child; child = gtk_widget_get_next_sibling(child)) {
        if (child != gtk_overlay_get_child(overlay)) stacked.push_back(child);
    }
    std::size_t kept = 0;
    while (kept < stacked.size() && kept + 1 < wanted.size() && stacked[kept] == wanted[kept + 1]) ++kept;
    // Removal comes first because a widget can have one parent at a time: the new main child may
    // be among the stacked ones, and the old main child may have to be stacked.
    for (std::size_t i = kept; i < stacked.size(); ++i) gtk_overlay_remove_overlay(overlay, stacked[i]);
    GtkWidget* main = wanted.empty() ? nullptr : wanted.front();
    if (gtk_overlay_get_child(overlay) != main) gtk_overlay_set_child(overlay, main);
    for (std::size_t i = kept + 1; i < wanted.size(); ++i) gtk_overlay_add_overlay(overlay, wanted[i]);
}

void DesktopViewNode::add(const std::shared_ptr<View>& view) {
    // Detaching first takes the view out of its former superview, or out of this one, so it is
    // never listed twice. The caller's pointer keeps it alive meanwhile.
    DesktopViewNode& child = of(*view);
    child.detach();
    subviews_.push_back(view);
    child.superview_ = this;
    child.place();
    relayout();
}

void DesktopViewNode::place() {
    if (!superview_) return;
    const int parentWidth = gtk_widget_get_width(superview_->widget_);
    const int parentHeight = gtk_widget_get_height(superview_->widget_);
    // A new placement starts a new reference size for proportional margins. It stays empty while
    // the superview has no size, and proportionalFrame() fills it in.
    placedIn_.reset();
    if (parentWidth > 0 && parentHeight > 0) placedIn_ = Size{double(parentWidth), double(parentHeight)};
    const auto align = fills_ ? GTK_ALIGN_FILL : GTK_ALIGN_START;
    gtk_widget_set_hexpand(widget_, fills_);
    gtk_widget_set_vexpand(widget_, fills_);
    gtk_widget_set_halign(widget_, align);
    gtk_widget_set_valign(widget_, align);
    // A view placed in proportion gets its whole allocation from the overlay.
    const bool byMargins = !fills_ && !proportionalMargins_;
    gtk_widget_set_margin_start(widget_, byMargins ? static_cast<int>(std::lround(frame_.x)) : 0);
    gtk_widget_set_margin_top(widget_, byMargins ? static_cast<int>(std::lround(frame_.y)) : 0);
    // A size request of -1 removes the fixed size, so a filling view can shrink with its
    // superview.
    gtk_widget_set_size_request(widget_, fills_ ? -1 : static_cast<int>(std::lround(frame_.width)),
                                fills_ ? -1 : static_cast<int>(std::lround(frame_.height)));
}

void DesktopViewNode::toBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Moves the one view to the front of the list and keeps the others in order: A, B, C with C
    // sent back becomes C, A, B. C is then the overlay's main child.
    std::rotate(subviews_.begin(), it, it + 1);
    relayout();
}

void DesktopViewNode::detach() {
    if (!superview_) return;
    // The list may hold the last reference to this view, so erasing it can destroy this object.
    // The parent is therefore kept in a local and no member is used afterwards; with superview_
    // already null, the destructor's own detach() returns at once.
    auto* parent = superview_;
    superview_ = nullptr;
    std::erase_if(parent->subviews_, [this](const std::shared_ptr<View>& v) { return &of(*v) == this; });
    parent->relayout();
}

void DesktopViewNode::fade(double alpha, double seconds, std::function<void()> completion) {
    struct Fade {
        DesktopViewNode* node;
        double from;
        double to;
        gint64 start;
        double seconds;
        std::function<void()> completion;
    };
    // A new fade replaces the running one and starts from the opacity reached so far. The old
    // completion is dropped uncalled.
    if (fadeSource_) g_source_remove(fadeSource_);
    auto* state = new Fade{this, gtk_widget_get_opacity(widget_), alpha, g_get_monotonic_time(), seconds,
                           std::move(completion)};
    fadeSource_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 16,
        [](gpointer data) noexcept -> gboolean {
            auto* f = static_cast<Fade*>(data);
            // The monotonic clock counts microseconds. Fading from 1 to 0 over 0.5 seconds, 125000
            // of them give t = 0.25 and an opacity of 0.75. A duration of zero or less finishes on
            // the first tick.
            const double t = f->seconds <= 0 ? 1 : (g_get_monotonic_time() - f->start) / 1e6 / f->seconds;
            f->node->applyAlpha(f->from + (f->to - f->from) * std::min(1.0, t));
            if (t < 1) return G_SOURCE_CONTINUE;
            // Cleared before the completion runs, which may start another fade or release the
            // view; neither must try to remove this source. The state stays valid through the
            // call, as GLib frees it after the callback returns.
            f->node->fadeSource_ = 0;
            if (f->completion) guardCallback("fade completion", f->completion);
            return G_SOURCE_REMOVE;
        },
        state, [](gpointer data) noexcept { delete static_cast<Fade*>(data); });
}

template <typename Base>
void DesktopViewOf<Base>::setFrame(Rect frame) {
    frame_ = frame;
    // Without a superview this does nothing; the frame is kept and add() places the view later.
    place();
}

template <typename Base>
bool DesktopViewOf<Base>::isHidden() const {
    return !gtk_widget_get_visible(widget());
}

template <typename Base>
void DesktopViewOf<Base>::setHidden(bool hidden) {
    gtk_widget_set_visible(widget(), !hidden);
}

template <typename Base>
double DesktopViewOf<Base>::alpha() const {
    return gtk_widget_get_opacity(widget());
}

template <typename Base>
void DesktopViewOf<Base>::setAlpha(double alpha) {
    applyAlpha(alpha);
}

template <typename Base>
void DesktopViewOf<Base>::setFillsSuperview(bool fills) {
    fills_ = fills;
    place();
}

template <typename Base>
void DesktopViewOf<Base>::focus() {
    gtk_widget_grab_focus(widget());
}

// The bodies above are visible in this source file alone, so a base whose views are used elsewhere
// has to be listed here or they will not link.
template class DesktopViewOf<View>;
template class DesktopViewOf<WebView>;
template class DesktopViewOf<ToastView>;
template class DesktopViewOf<LabelView>;
template class DesktopViewOf<SpinnerView>;
template class DesktopViewOf<ToolbarView>;
template class DesktopViewOf<SystemBrowserView>;

namespace {

// Needs a type with a default constructor. The call is made on the finished object, so a type's
// own setFrame() runs, as the toast's does.
template <typename ViewType>
std::shared_ptr<ViewType> madeAt(Rect frame) {
    auto view = std::make_shared<ViewType>();
    view->setFrame(frame);
    return view;
}

}  // namespace

std::shared_ptr<View> DesktopViewFactory::createView(Rect frame) {
    auto view = std::make_shared<DesktopViewOf<View>>(gtk_overlay_new());
    view->setFrame(frame);
    return view;
}

std::shared_ptr<View> DesktopViewFactory::createImageView(const std::filesystem::path& file, Rect frame) {
    GtkWidget* picture = gtk_picture_new_for_filename(file.c_str());
    // Lets the picture be given less room than the image's natural size, which would otherwise be
    // its minimum.
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    auto view = std::make_shared<DesktopViewOf<View>>(picture);
    view->setFrame(frame);
    return view;
}

std::shared_ptr<ToastView> DesktopViewFactory::createToastView(Rect frame) { return madeAt<DesktopToastView>(frame); }

std::shared_ptr<LabelView> DesktopViewFactory::createLabel(Rect frame) { return madeAt<DesktopLabelView>(frame); }

std::shared_ptr<SpinnerView> DesktopViewFactory::createSpinner(Rect frame) { return madeAt<DesktopSpinnerView>(frame); }

std::shared_ptr<ToolbarView> DesktopViewFactory::createToolbar(Rect frame) { return madeAt<DesktopToolbarView>(frame); }

std::shared_ptr<SystemBrowserView> DesktopViewFactory::createSystemBrowserView() {
    return std::make_shared<DesktopSystemBrowserView>();
}

std::shared_ptr<WebView> DesktopViewFactory::createWebView(Rect frame) {
    auto view = std::make_shared<DesktopWebView>(nullptr, DesktopWebView::Role::App, appSession());
    view->setFrame(frame);
    // Scripts are added in the order they were registered. A view made earlier does not get those
    // registered later.
    for (const auto& source : userScripts_) view->addUserScript(source, false);
    return view;
}

std::shared_ptr<WebView> DesktopViewFactory::createBrowserWebView(Rect frame, WebsiteDataStore store) {
    auto view = std::make_shared<DesktopWebView>(nullptr, DesktopWebView::Role::Browser,
                                                 store == WebsiteDataStore::Private ? nullptr : appSession());
    view->setFrame(frame);
    return view;
}

void DesktopViewFactory::allowWebInspection(bool allowed) {
    // Allowing inspection changes nothing. A refusal has to come before the first web view is
    // made, since WebKit reads the variables with its first session.
    if (!allowed) ignoreRemoteInspectorVariables();
}

void DesktopViewFactory::keepWebsiteDataIn(const std::filesystem::path& data, const std::filesystem::path& caches) {
    websiteFolders_ = {data, caches};
    // Forgets the session without releasing it: views already made go on using it, and the next
    // one gets a session in the new folders.
    appSession_ = nullptr;
}

// Made with the first web view, not before: WebKit starts up with its first
// session, and reads the remote inspector's variables then. Kept until the
// process ends: a session that goes takes the network process's state of the
// sessions still in use with it, their cookies of the run among it.
WebKitNetworkSession* DesktopViewFactory::appSession() {
    // The vector is allocated once and never deleted, so its sessions are not released by static
    // destructors at exit. It is shared between factories, while appSession_ belongs to one. That
    // pointer stays good when the vector grows, as it points to the session and not into the
    // vector.
    static auto* sessions = new std::vector<GObjectRef<WebKitNetworkSession>>;
    if (!appSession_) {
        sessions->push_back(websiteFolders_ ? newWebsiteDataSession(websiteFolders_->first, websiteFolders_->second)
                                            : newEphemeralSession());
        appSession_ = sessions->back().get();
    }
    return appSession_;
}

}  // namespace pallad::platform
