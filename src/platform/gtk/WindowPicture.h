#pragma once

#include <gdk/gdk.h>

#include "platform/gtk/GlibHandles.h"

typedef struct _GtkWidget GtkWidget;

namespace pallad::platform {

// What `window` shows now (its title bar, web view and anything over it),
// drawn by the window's own renderer at one pixel per point; nothing when
// the window has not been shown or waits to be laid out again.
GObjectRef<GdkTexture> renderWindow(GtkWidget* window);

// The colour of one pixel of `texture` as 0xRRGGBB.
unsigned pixelAt(GdkTexture* texture, int x, int y);

}  // namespace pallad::platform
