/*
 * Draws a toast's text with Pango on a GTK drawing area and leaves the box around it to CSS. The
 * setters store text, colour, size and frame and queue a redraw; draw() then builds a fresh layout
 * from them. measureText() goes through the same layout(), so the lines it measures break where
 * the drawn ones do at the same width.
 */
#include "platform/gtk/DesktopToastView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/CBoundary.h"
#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {

DesktopToastView::DesktopToastView() : DesktopViewOf<ToastView>(gtk_drawing_area_new()) {
    setKeepsMarginsInProportion(true);
    // The box's black shadow, at 0.8 opacity, 4 points right and down.
    setStyleProperty("box-shadow", "4px 4px 6px rgba(0, 0, 0, 0.8)");
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(widget()),
        +[](GtkDrawingArea*, cairo_t* cairo, int, int, gpointer self) noexcept {
            guardCallback("toast drawing", [self, cairo] { static_cast<const DesktopToastView*>(self)->draw(cairo); });
        },
        this, nullptr);
    GtkGesture* click = gtk_gesture_click_new();
    click_ = click;
    g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer self) noexcept {
                         auto* view = static_cast<DesktopToastView*>(self);
                         // Without a handler the tap is dropped here, as an empty function must
                         // not be called.
                         if (!view->tapHandler_) return;
                         // The handler may let go of the view while it runs.
                         auto handler = view->tapHandler_;
                         guardCallback("toast tap", handler);
                     }),
                     this);
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(click));  // the widget owns it
}

DesktopToastView::~DesktopToastView() {
    // The widget may outlive the view for a moment in GTK's hands.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(widget()), nullptr, nullptr, nullptr);
    // The gesture is still alive here: the base class lets go of the widget, which owns it, after
    // this body has run.
    g_signal_handlers_disconnect_by_data(click_, this);
}

// The base places the widget, and the content size makes the drawing area itself ask for the same
// size. Sides are rounded to whole units as place() rounds them, so a width of 120.5 becomes 121.
void DesktopToastView::setFrame(Rect frame) {
    DesktopViewOf<ToastView>::setFrame(frame);
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(widget()), static_cast<int>(std::lround(frame.width)));
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(widget()), static_cast<int>(std::lround(frame.height)));
}

// The text frame stays as it was. A caller whose text changes size has to measure again and call
// setTextFrame().
void DesktopToastView::setText(const std::string& text, Color color, double pointSize) {
    text_ = text;
    textColor_ = color;
    pointSize_ = pointSize;
    gtk_widget_queue_draw(widget());
}

// Returns a new reference that the caller must release; both callers hand it to a GObjectRef.
PangoLayout* DesktopToastView::layout(double width) const {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget(), text_.c_str());
    // The context owns its font description, so the size is changed on a copy.
    PangoFontDescription* font = pango_font_description_copy(
        pango_context_get_font_description(pango_layout_get_context(layout)));
    // An absolute size is in device units, not typographic points, so the display's font
    // resolution does not scale it: 13 becomes 13 * 1024 = 13312 Pango units.
    pango_font_description_set_absolute_size(font, pointSize_ * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Pango reads a width of -1 as no wrapping at all, so a negative width is raised to 0.
    pango_layout_set_width(layout, static_cast<int>(std::max(0.0, width) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    return layout;
}

Size DesktopToastView::measureText(Size most) const {
    const GObjectRef<PangoLayout> laidOut(layout(most.width));
    // Left-aligned, the lines' extent is the text's own, not the width it
    // was wrapped in.
    pango_layout_set_alignment(laidOut.get(), PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(laidOut.get(), nullptr, &logical);
    // Rounding up keeps a frame of the measured size from being narrower than its text: 52300
    // units are 51.07 points and give 52. The limit is rounded up too, so a result can exceed a
    // fractional limit by less than one point.
    const auto points = [](int units) { return std::ceil(static_cast<double>(units) / PANGO_SCALE); };
    return {std::min(points(logical.x + logical.width), std::ceil(most.width)),
            std::min(points(logical.height), std::ceil(most.height))};
}

void DesktopToastView::setTextFrame(Rect frame) {
    textFrame_ = frame;
    gtk_widget_queue_draw(widget());
}

void DesktopToastView::setCornerRadius(double radius) {
    // An infinite or NaN radius has no CSS length and becomes 0, as does a negative one; 8.5 is
    // written as "8.5px".
    setStyleProperty("border-radius", fmt::format("{}px", std::isfinite(radius) ? std::max(0.0, radius) : 0.0));
}

void DesktopToastView::draw(cairo_t* cairo) const {
    const GObjectRef<PangoLayout> laidOut(layout(textFrame_.width));
    cairo_set_source_rgb(cairo, textColor_.red / 255.0, textColor_.green / 255.0, textColor_.blue / 255.0);
    // Pango puts the layout's top left corner at this point. The frame's height is not consulted,
    // so text taller than its frame runs on below it.
    cairo_move_to(cairo, textFrame_.x, textFrame_.y);
    pango_cairo_show_layout(cairo, laidOut.get());
}

}  // namespace pallad::platform
