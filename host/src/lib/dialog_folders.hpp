#pragma once

#include <mutex>
#include <string>

namespace larkspen {

// Where a file dialog opens: beside the file the user is working on, else
// in the folder last chosen in this profile (kept across runs), else
// wherever the desktop's own default is (an empty answer).
class DialogFolders {
 public:
  // `state_file`: where the last folder is kept; empty keeps it for this
  // run only.
  explicit DialogFolders(std::string state_file);

  // `near`: the path of the file the active tab is tied to, or empty.
  std::string start_for(const std::string& near) const;

  // The user chose `path` in a dialog; its folder is where the next one
  // starts. Safe from any thread.
  void chosen(const std::string& path);

 private:
  std::string state_file_;
  mutable std::mutex mutex_;
  std::string last_;
};

}  // namespace larkspen
