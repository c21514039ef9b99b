// One owner for each GLib resource that this code holds: strings that GLib allocated and
// references to GObjects.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quillo {

struct GLibDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<gchar, GLibDeleter>;

// A counted reference to a GObject (GUnixMountMonitor, ...).
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

}  // namespace quillo
