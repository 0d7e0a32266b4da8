/*
 * Implements a label, a spinner and a toolbar on top of GTK widgets. The first two pass calls
 * straight on to their widget. The toolbar keeps two parallel lists, its items and the widgets
 * made from them, and setItems() rebuilds both together; a click is matched to its item by the
 * button's position. Tint and translucency are stored separately, and setting either repaints the
 * bar's background.
 */
#include "platform/gtk/DesktopBrowserViews.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/CBoundary.h"

namespace pallad::platform {

// Set up for one line: a text too long for the width ends in an ellipsis, and an alignment of 0
// puts a shorter one at the start instead of GTK's default centre.
DesktopLabelView::DesktopLabelView() : DesktopViewOf<LabelView>(gtk_label_new(nullptr)) {
    GtkLabel* label = GTK_LABEL(widget());
    gtk_label_set_single_line_mode(label, TRUE);
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(label, 0);
}

void DesktopLabelView::setText(const std::string& text) { gtk_label_set_text(GTK_LABEL(widget()), text.c_str()); }

std::string DesktopLabelView::text() const { return gtk_label_get_text(GTK_LABEL(widget())); }

DesktopSpinnerView::DesktopSpinnerView() : DesktopViewOf<SpinnerView>(gtk_spinner_new()) {
    setTakesClicks(false);
    gtk_widget_set_visible(widget(), FALSE);
}

void DesktopSpinnerView::startAnimating() {
    gtk_spinner_start(GTK_SPINNER(widget()));
    gtk_widget_set_visible(widget(), TRUE);
}

void DesktopSpinnerView::stopAnimating() {
    gtk_spinner_stop(GTK_SPINNER(widget()));
    gtk_widget_set_visible(widget(), FALSE);
}

bool DesktopSpinnerView::isAnimating() const { return gtk_spinner_get_spinning(GTK_SPINNER(widget())); }

DesktopToolbarView::DesktopToolbarView() : DesktopViewOf<ToolbarView>(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)) {
    gtk_widget_add_css_class(widget(), "toolbar");
}

// The box may outlive the view for a moment in GTK's hands: its buttons must
// not call back into a view that is gone.
DesktopToolbarView::~DesktopToolbarView() { removeItemWidgets(); }

void DesktopToolbarView::setItems(std::vector<ToolbarItem> items) {
    removeItemWidgets();
    items_ = std::move(items);
    // Each item gets a widget, spaces included, so a position in items_ and the same position in
    // itemWidgets_ belong together. clicked() and setItemEnabled() rely on this.
    for (const auto& item : items_) {
        GtkWidget* itemWidget = makeWidget(item);
        gtk_box_append(GTK_BOX(widget()), itemWidget);
        itemWidgets_.push_back(itemWidget);
    }
}

GtkWidget* DesktopToolbarView::makeWidget(const ToolbarItem& item) {
    using Kind = ToolbarItem::Kind;
    if (item.kind == Kind::FlexibleSpace || item.kind == Kind::FixedSpace) {
        GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        if (item.kind == Kind::FlexibleSpace) {
            gtk_widget_set_hexpand(space, TRUE);
        } else {
            // lround() has no usable result for an infinity, so a width that is not finite becomes
            // 0, as does a negative one; 12.6 becomes 13. The -1 below leaves the height to GTK.
            const double width = std::isfinite(item.width) ? std::max(0.0, item.width) : 0.0;
            gtk_widget_set_size_request(space, static_cast<int>(std::lround(width)), -1);
        }
        return space;
    }
    // Only a Done button falls back on a fixed label; a button of another kind with an empty title
    // shows no text.
    const bool saysDone = item.kind == Kind::DoneButton && item.title.empty();
    GtkWidget* button = gtk_button_new_with_label(saysDone ? "Done" : item.title.c_str());
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_sensitive(button, item.enabled);
    if (item.tint) setStyleProperty(button, "color", cssColor(*item.tint));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer self) noexcept {
                         guardCallback("toolbar button", [&] {
                             static_cast<DesktopToolbarView*>(self)->clicked(GTK_WIDGET(clicked));
                         });
                     }),
                     this);
    return button;
}

void DesktopToolbarView::removeItemWidgets() {
    for (GtkWidget* itemWidget : itemWidgets_) {
        // The handler has to go first: taking the widget out of the box may drop its last
        // reference and leave the pointer dangling.
        g_signal_handlers_disconnect_by_data(itemWidget, this);
        gtk_box_remove(GTK_BOX(widget()), itemWidget);
    }
    itemWidgets_.clear();
}

void DesktopToolbarView::clicked(GtkWidget* button) {
    const auto found = std::find(itemWidgets_.begin(), itemWidgets_.end(), button);
    if (found == itemWidgets_.end()) return;
    // The action may set new items and so drop the one it belongs to.
    const auto action = items_[found - itemWidgets_.begin()].action;
    if (action) action();
}

// The index counts spaces too: with a button, a flexible space and a button, the second button is
// 2. An index past the end is ignored, and the stored item is updated along with the widget so
// that the two agree.
void DesktopToolbarView::setItemEnabled(std::size_t index, bool enabled) {
    if (index >= items_.size()) return;
    items_[index].enabled = enabled;
    gtk_widget_set_sensitive(itemWidgets_[index], enabled);
}

void DesktopToolbarView::setBarTint(std::optional<Color> tint) {
    barTint_ = tint;
    paintBar();
}

void DesktopToolbarView::setTranslucent(bool translucent) {
    translucent_ = translucent;
    paintBar();
}

// Nothing shows through a bar on the desktop: a translucent one is only a
// little transparent. Without a tint the theme paints it.
void DesktopToolbarView::paintBar() {
    if (!barTint_) {
        setStyleProperty("background-color", "");
        return;
    }
    setStyleProperty("background-color", fmt::format("rgba({}, {}, {}, {})", barTint_->red, barTint_->green,
                                                     barTint_->blue, translucent_ ? 0.9 : 1.0));
}

}  // namespace pallad::platform
