#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace larkspen::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Owns one reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to `object` and returns it with its own type.
template <typename T>
T* add_ref(T* object) {
  return static_cast<T*>(g_object_ref(object));
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Bytes that own `text`, without copying it; the caller unrefs them.
inline GBytes* bytes_of_string(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

}  // namespace larkspen::platform
