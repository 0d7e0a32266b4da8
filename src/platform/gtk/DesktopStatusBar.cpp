/*
 * Builds the header bar used as the status bar, lays it over the window's content in an overlay,
 * and turns plain clicks on it into taps. attach() creates the widgets and must run before
 * setContent(), which does nothing without the overlay. Look and visibility can be set sooner: the
 * setters store them in fields, and ensureStrip() applies them once the strip exists. Later
 * changes go through applyLook(), which rewrites the CSS, and applyContentTop(), which moves the
 * content by its top margin.
 */
#include "platform/gtk/DesktopStatusBar.h"

#include <gtk/gtk.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/CBoundary.h"

namespace pallad::platform {
namespace {

// The CSS provider serves the whole display, so this class is what keeps its rules to the strip.
constexpr const char* kStripClass = "pallad-strip";

// The strip's look as CSS: the theme's unless the plugin set a paint or a
// style. Application priority wins over the theme's focused and backdrop
// rules alike.
std::string stripCss(const std::optional<std::optional<Color>>& background, bool styled, StatusBarStyle style) {
    std::string css;
    // The outer optional says whether a paint was chosen, the inner one which: red 255, green 128,
    // blue 0 gives "#ff8000", an empty inner one "transparent".
    if (background) {
        const std::string paint = *background ? fmt::format("#{:02x}{:02x}{:02x}", (*background)->red,
                                                            (*background)->green, (*background)->blue)
                                              : "transparent";
        css += fmt::format("headerbar.{0} {{ background: {1}; box-shadow: none; border-color: transparent; }}\n",
                           kStripClass, paint);
    }
    // The "*" selector reaches the title and buttons too, which the theme may colour by rules of
    // their own.
    if (styled) {
        const char* ink = style == StatusBarStyle::LightContent ? "#ffffff" : "#000000";
        css += fmt::format("headerbar.{0}, headerbar.{0} * {{ color: {1}; }}\n", kStripClass, ink);
    }
    return css;
}

// Whether the widget under a point of the strip is one of its buttons (the
// window's controls), whose clicks are theirs.
bool isOnControl(GtkWidget* strip, double surfaceX, double surfaceY) {
    GtkNative* native = gtk_widget_get_native(strip);
    if (!native) return false;
    double originX = 0;
    double originY = 0;
    // Event positions count from the surface's corner, which can lie outside the window widget
    // (shadows): surface x 40 with origin 14 is x 26 in the window.
    gtk_native_get_surface_transform(native, &originX, &originY);
    const graphene_point_t inWindow = GRAPHENE_POINT_INIT(static_cast<float>(surfaceX - originX),
                                                          static_cast<float>(surfaceY - originY));
    graphene_point_t inStrip;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), strip, &inWindow, &inStrip)) return false;
    // The pick gives the deepest widget, perhaps the icon inside a button, so the parents are
    // searched up to the strip.
    for (GtkWidget* w = gtk_widget_pick(strip, inStrip.x, inStrip.y, GTK_PICK_DEFAULT); w && w != strip;
         w = gtk_widget_get_parent(w)) {
        if (GTK_IS_BUTTON(w)) return true;
    }
    return false;
}

}  // namespace

DesktopStatusBar::~DesktopStatusBar() {
    // The window may keep the strip: its events must not reach a freed bar.
    if (clicks_) g_signal_handlers_disconnect_by_data(clicks_, this);
    if (strip_) g_object_unref(strip_);
    if (frame_) g_object_unref(frame_);
    // The display holds the provider independently of the strip, so it has to be taken off there
    // as well.
    if (look_) {
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(look_));
        g_object_unref(look_);
    }
}

// Makes the strip on first use; false without a display, leaving everything unset so that a later
// call can try again.
bool DesktopStatusBar::ensureStrip() {
    if (strip_) return true;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    strip_ = GTK_WIDGET(g_object_ref_sink(gtk_header_bar_new()));
    gtk_widget_add_css_class(strip_, kStripClass);
    gtk_widget_set_valign(strip_, GTK_ALIGN_START);
    gtk_widget_set_halign(strip_, GTK_ALIGN_FILL);
    look_ = gtk_css_provider_new();
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(look_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    watchClicks();
    applyLook();
    gtk_widget_set_visible(strip_, !hidden_);
    return true;
}

// Raw events, seen before the strip's children: the header bar's own
// handling (moving the window, its menu, its buttons) goes on unchanged.
void DesktopStatusBar::watchClicks() {
    GtkEventController* controller = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "event",
                     G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer self) noexcept -> gboolean {
                         guardCallback("status bar event",
                                       [self, event] { static_cast<DesktopStatusBar*>(self)->follow(event); });
                         // FALSE lets the event travel on to the header bar and its buttons.
                         return FALSE;
                     }),
                     this);
    clicks_ = controller;
    gtk_widget_add_controller(strip_, controller);  // the strip owns it
}

// Follows one primary press to its release, which is a tap if the pointer stayed within the drag
// threshold and the press did not begin on a button.
void DesktopStatusBar::follow(GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    const bool primary = (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) &&
                         gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY;
    double x = 0;
    double y = 0;
    gdk_event_get_position(event, &x, &y);
    if (type == GDK_BUTTON_PRESS && primary) {
        press_ = Press{.down = true, .onControl = isOnControl(strip_, x, y), .moved = false, .x = x, .y = y};
        return;
    }
    if (!press_.down) return;
    int threshold = 8;
    g_object_get(gtk_widget_get_settings(strip_), "gtk-dnd-drag-threshold", &threshold, nullptr);
    // Pressed at (100, 10) and now at (106, 18) is a distance of 10, a drag when the threshold is
    // 8. The mark stays even if the pointer comes back.
    if (std::hypot(x - press_.x, y - press_.y) > threshold) press_.moved = true;
    if (type != GDK_BUTTON_RELEASE || !primary) return;
    press_.down = false;
    if (!press_.moved && !press_.onControl && tapHandler_) tapHandler_();
}

void DesktopStatusBar::attach(GtkWindow* window) {
    if (!ensureStrip()) return;
    if (!frame_) {
        frame_ = GTK_WIDGET(g_object_ref_sink(gtk_overlay_new()));
        gtk_overlay_add_overlay(GTK_OVERLAY(frame_), strip_);
    }
    // A title bar that is never shown keeps the window manager's off: the
    // strip is the window's only one.
    GtkWidget* none = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_visible(none, FALSE);
    gtk_window_set_titlebar(window, none);
    gtk_window_set_child(window, frame_);
}

void DesktopStatusBar::setContent(GtkWidget* content) {
    if (!frame_) return;
    // The margin was set here, so the old content gets it back at 0, before the overlay drops its
    // reference and possibly frees the widget.
    if (content_ && content_ != content) gtk_widget_set_margin_top(content_, 0);
    content_ = content;
    gtk_overlay_set_child(GTK_OVERLAY(frame_), content);
    applyContentTop();
}

double DesktopStatusBar::height() const {
    if (!strip_) return 0;
    int minimum = 0;
    int natural = 0;
    // Measured for any width (-1), so the answer does not wait for a layout.
    gtk_widget_measure(strip_, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    return natural;
}

void DesktopStatusBar::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (strip_) gtk_widget_set_visible(strip_, !hidden);
    applyContentTop();
    // The handler is told whether the strip is visible, the reverse of `hidden`, after the content
    // has moved.
    if (visibilityHandler_) visibilityHandler_(!hidden);
}

void DesktopStatusBar::setStyle(StatusBarStyle style) {
    style_ = style;
    // Tells a chosen DarkContent, which forces black ink, from the same default value, which
    // leaves the theme's.
    styled_ = true;
    applyLook();
}

void DesktopStatusBar::setBackground(std::optional<Color> color) {
    // Passing nothing still fills the outer optional: the strip turns see-through and does not
    // return to the theme's paint.
    background_ = color;
    applyLook();
}

void DesktopStatusBar::setWebViewTop(double offset) {
    // Negative, infinite and NaN offsets become 0. Even 0 counts as set, and from then on the
    // content ignores the strip's height and visibility.
    contentTop_ = std::isfinite(offset) && offset > 0 ? offset : 0;
    applyContentTop();
}

void DesktopStatusBar::applyLook() {
    if (!look_) return;
    // Loading replaces the earlier rules, so the text must hold the whole look each time.
    gtk_css_provider_load_from_data(look_, stripCss(background_, styled_, style_).c_str(), -1);
}

void DesktopStatusBar::applyContentTop() {
    if (!content_) return;
    // An explicit offset wins, 20.5 being rounded to 21; otherwise the content starts below a
    // visible strip, or at 0 under a hidden one.
    const double top = contentTop_ ? *contentTop_ : (hidden_ ? 0 : height());
    gtk_widget_set_margin_top(content_, static_cast<int>(std::lround(top)));
}

}  // namespace pallad::platform
