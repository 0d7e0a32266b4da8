#pragma once

#include <glib-object.h>

#include <memory>

namespace pallad::platform {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One reference to a GObject, given back when the holder goes.
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// Adds a reference of the holder's own to `object`.
template <typename T>
GObjectRef<T> retained(T* object) {
    return GObjectRef<T>(static_cast<T*>(g_object_ref(object)));
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

using GErrorHolder = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

// One reference to a GVariant, given back when the holder goes.
using GVariantRef = std::unique_ptr<GVariant, GVariantUnref>;

struct GMainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

using GMainLoopHolder = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

// A string GLib allocated, released with g_free.
using GCharHolder = std::unique_ptr<char, GFree>;

}  // namespace pallad::platform
