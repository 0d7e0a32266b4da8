/*
 * Draws a window into a texture and reads single pixels back from a texture. renderWindow()
 * records the widget as a render node and has the window's renderer draw it; pixelAt() copies the
 * whole texture to memory for a single pixel, which makes it costly in a loop.
 */
#include "platform/gtk/WindowPicture.h"

#include <gtk/gtk.h>

#include <vector>

namespace pallad::platform {

GObjectRef<GdkTexture> renderWindow(GtkWidget* window) {
    GtkNative* native = window ? gtk_widget_get_native(window) : nullptr;
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    const int width = window ? gtk_widget_get_width(window) : 0;
    const int height = window ? gtk_widget_get_height(window) : 0;
    // A null window arrives here as a null renderer and zero sizes, so one test covers it.
    if (!renderer || width <= 0 || height <= 0) return nullptr;
    const GObjectRef<GdkPaintable> paintable(gtk_widget_paintable_new(window));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // A snapshot in which nothing was drawn gives no node.
    if (!node) return nullptr;
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GObjectRef<GdkTexture> texture(gsk_renderer_render_texture(renderer, node, &viewport));
    gsk_render_node_unref(node);
    return texture;
}

unsigned pixelAt(GdkTexture* texture, int x, int y) {
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    // Cairo's order on a little-endian machine: blue, green, red, alpha.
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    // In a texture 10 wide, the pixel at x 3, y 2 starts at byte (2 * 10 + 3) * 4 = 92.
    const guchar* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    return (unsigned(pixel[2]) << 16) | (unsigned(pixel[1]) << 8) | pixel[0];
}

}  // namespace pallad::platform
