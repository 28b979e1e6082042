/*
 * Answers the page's file fields with a native GTK dialog, in two steps. The run-file-chooser
 * handler builds and shows the dialog and returns at once; the response handler later passes the
 * chosen paths to WebKit or cancels the request. An extra reference keeps the request alive in
 * between. The view's signal holds this object as a bare pointer, so it must stay in place for as
 * long as the signal can fire.
 */
#include "page_file_chooser.hpp"

#include <string>
#include <vector>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

constexpr const char* kPictureTitle = "画像を選択";
constexpr const char* kFileTitle = "ファイルを選択";
constexpr const char* kPictureFilter = "画像";
constexpr const char* kAllFiles = "すべてのファイル";

bool asks_for_pictures(WebKitFileChooserRequest* request) {
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  // A field that names no types takes any file; without this test the loop would pass an empty
  // list as all pictures. One other type is enough for the general wording: image/png with
  // application/pdf gives false.
  if (!types || !types[0]) return false;
  for (auto* type = types; *type; ++type)
    if (!g_str_has_prefix(*type, "image/")) return false;
  return true;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes over the reference added when the signal was connected, so that both ways out release
  // it.
  GObjectPtr<WebKitFileChooserRequest> request(static_cast<WebKitFileChooserRequest*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) paths.emplace_back(static_cast<char*>(f->data));
    g_slist_free_full(files, g_free);
  }
  g_object_unref(dialog);
  // Accepting without a single local path counts as cancelling, so the page's request is answered
  // in either case.
  if (paths.empty()) return webkit_file_chooser_request_cancel(request.get());
  std::vector<const gchar*> names;
  for (const auto& path : paths) names.push_back(path.c_str());
  // WebKit reads up to the null entry. The pointers lead into `paths`, which must not change
  // before the call.
  names.push_back(nullptr);
  webkit_file_chooser_request_select_files(request.get(), names.data());
}

}  // namespace

PageFileChooser::PageFileChooser(WebKitWebView* view, GtkWindow* parent) : parent_(parent) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run), this);
}

gboolean PageFileChooser::on_run(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* self = static_cast<PageFileChooser*>(data);
  const bool pictures = asks_for_pictures(request);
  GtkFileChooserNative* native = gtk_file_chooser_native_new(pictures ? kPictureTitle : kFileTitle, self->parent_,
                                                             GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
    // The engine's filter is unnamed; GTK shows a nameless filter as a blank entry.
    g_object_ref_sink(accepted);
    gtk_file_filter_set_name(accepted, pictures ? kPictureFilter : kFileTitle);
    gtk_file_chooser_add_filter(chooser, accepted);
    // The chooser holds its own reference by now, so the one taken above is given back.
    g_object_unref(accepted);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, kAllFiles);
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
  }
  if (pictures) {
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES))
      gtk_file_chooser_set_current_folder(chooser, folder);
  }
  g_signal_connect(native, "response", G_CALLBACK(on_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  // TRUE keeps WebKit from opening its own chooser as well.
  return TRUE;
}

}  // namespace larkspen::platform
