/*
 * Hands each task to GLib as a one-shot source; the destroy callback frees the heap-held function
 * even if it never ran.
 */
#include "gtk_ui_dispatcher.hpp"

#include <glib.h>

namespace larkspen::platform {

void GtkUiDispatcher::post(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace larkspen::platform
