/*
 * Moves and presses the X server's pointer from a test, and finds the widgets to aim at. Bounds
 * come in window coordinates, which the pointer's moves also take; a move turns them into surface,
 * then root-window coordinates and injects the event through XTest. Each event ends in a flush
 * that runs the main loop for a while, so the window can react before the next one.
 */
#include "e2e/XPointer.h"

// Before X11's headers, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

namespace pallad::test {
namespace {

Display* displayOf(GtkWidget* widget) { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(widget)); }

}  // namespace

// Depth first, a parent before its children, so the outermost match wins; null when nothing
// matches.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
    if (matches(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findWidget(child, matches)) return found;
    }
    return nullptr;
}

graphene_rect_t boundsInWindow(GtkWidget* widget) {
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_root(widget)), &bounds)) ADD_FAILURE();
    return bounds;
}

bool XPointer::available() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()); }

void XPointer::moveTo(double windowX, double windowY) {
    GtkNative* native = gtk_widget_get_native(window_);
    double originX = 0;
    double originY = 0;
    // The surface may begin outside the widget's own origin, for instance to hold a shadow; this
    // offset bridges the two.
    gtk_native_get_surface_transform(native, &originX, &originY);
    Display* display = displayOf(window_);
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    // Asked each time: a drag may have moved the window.
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(gtk_native_get_surface(native)), DefaultRootWindow(display),
                          static_cast<int>(windowX + originX), static_cast<int>(windowY + originY), &rootX, &rootY,
                          &child);
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    flush();
}

void XPointer::press(bool down) {
    XTestFakeButtonEvent(displayOf(window_), 1, down ? True : False, CurrentTime);
    flush();
}

void XPointer::clickAt(double windowX, double windowY) {
    moveTo(windowX, windowY);
    press(true);
    press(false);
}

void XPointer::flush() {
    XFlush(displayOf(window_));
    // A tenth of a second. The iterations must not block, or an idle loop would outlast the
    // deadline.
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 10;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace pallad::test
