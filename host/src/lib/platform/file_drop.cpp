/*
 * Handles the four drag signals of the web view for drags from other programs. Motion tells the
 * source whether a drop is welcome, drop asks for the URI list, and the data handler turns the
 * reply into local paths and passes them on. Drags begun in this program are left to the view.
 */
#include "file_drop.hpp"

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

// GTK knows the source widget only for drags begun in this program.
bool from_outside(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

// The handler is kept by reference, so one assigned later is still found; it must outlive this
// object.
FileDropTarget::FileDropTarget(GtkWidget* view, DropHandler& handler) : handler_(handler) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(context)) return FALSE;
  gdk_drag_status(context, offers_files(context) ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
  return TRUE;  // handled: the web view never hears of it
}

void FileDropTarget::on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  // This signal has no return value to mark it handled, so its emission is stopped instead.
  if (from_outside(context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean FileDropTarget::on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!from_outside(context)) return FALSE;
  // The data arrives later in on_data, which then finishes the drag; without files it is finished
  // here as failed.
  if (offers_files(context))
    gtk_drag_get_data(view, context, uri_list(), time);
  else
    gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

void FileDropTarget::on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                             guint time, gpointer self) {
  if (!from_outside(context)) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  auto paths = local_paths(data);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  auto& handler = static_cast<FileDropTarget*>(self)->handler_;
  if (!paths.empty() && handler) handler(std::move(paths));
}

}  // namespace larkspen::platform
