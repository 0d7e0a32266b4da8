#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace pallad::test {

// The first widget under `root` (itself included) that `matches`.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches);

// A widget's bounds in its window's coordinates; a failure of the test when
// it has none.
graphene_rect_t boundsInWindow(GtkWidget* widget);

// The X server's pointer, moved and pressed through its test extension as a
// user's hand would, at points given in a window's coordinates.
class XPointer {
public:
    // Whether the display is an X server's.
    static bool available();

    explicit XPointer(GtkWidget* window) : window_(window) {}

    void moveTo(double windowX, double windowY);
    void press(bool down);
    void clickAt(double windowX, double windowY);

private:
    // Sends what is queued and gives the window time to take it in.
    void flush();

    GtkWidget* window_;
};

}  // namespace pallad::test
