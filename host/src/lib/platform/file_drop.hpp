#pragma once

#include <gtk/gtk.h>

#include "desktop_shell.hpp"

namespace larkspen::platform {

// Takes drags that come from outside the program away from the web view,
// so the page's own drop listeners never see an outside file; dropped local
// files are reported to `handler`. Drags that start inside the page (moving
// selected text) still reach the page.
class FileDropTarget {
 public:
  FileDropTarget(GtkWidget* view, DropHandler& handler);

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);

  DropHandler& handler_;
};

}  // namespace larkspen::platform
