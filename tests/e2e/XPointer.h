#pragma once

typedef struct _GtkWidget GtkWidget;

namespace pallad::test {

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
