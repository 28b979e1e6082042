#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../recent_files.hpp"

namespace larkspen::platform {

// The desktop's recently-used list through GtkRecentManager
// ($XDG_DATA_HOME/recently-used.xbel). Used on the UI thread, after GTK has
// started.
class GtkRecentFiles : public RecentFiles {
 public:
  explicit GtkRecentFiles(std::string app_name);
  ~GtkRecentFiles() override;
  GtkRecentFiles(const GtkRecentFiles&) = delete;
  GtkRecentFiles& operator=(const GtkRecentFiles&) = delete;

  void add(const std::string& path, const std::string& media_type) override;

 private:
  std::string app_name_;
  std::string app_exec_;
  bool added_ = false;
};

// The program's own folders under the user's data and cache folders, named
// after the application identifier: nothing in them is the user's file.
std::vector<std::string> own_folders(std::string_view identifier);

}  // namespace larkspen::platform
