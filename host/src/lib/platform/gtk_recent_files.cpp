#include "gtk_recent_files.hpp"

#include <gtk/gtk.h>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

// GTK's file choosers list what they choose under the application's name;
// naming the application keeps their entries and ours under one name.
GtkRecentFiles::GtkRecentFiles(std::string app_name)
    : app_name_(std::move(app_name)), app_exec_(std::string(g_get_prgname() ? g_get_prgname() : "larkspen") + " %f") {
  if (g_strcmp0(g_get_application_name(), g_get_prgname()) == 0) g_set_application_name(app_name_.c_str());
}

// GTK writes the list a moment after a change; a change made just before
// the window closed would be lost with the process, so it is written now.
GtkRecentFiles::~GtkRecentFiles() {
  if (added_) g_signal_emit_by_name(gtk_recent_manager_get_default(), "changed");
}

void GtkRecentFiles::add(const std::string& path, const std::string& media_type) {
  // A name that could not be carried exactly would list another file.
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return;
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  GtkRecentData data{};
  data.mime_type = const_cast<gchar*>(media_type.c_str());
  data.app_name = const_cast<gchar*>(app_name_.c_str());
  data.app_exec = const_cast<gchar*>(app_exec_.c_str());
  if (gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri.get(), &data)) added_ = true;
}

std::vector<std::string> own_folders(std::string_view identifier) {
  const std::string name(identifier);
  std::vector<std::string> folders;
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    GCharPtr folder(g_build_filename(base, name.c_str(), nullptr));
    folders.emplace_back(folder.get());
  }
  return folders;
}

}  // namespace larkspen::platform
