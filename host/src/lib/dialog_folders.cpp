/*
 * Remembers the folder of the last chosen file, in memory and, given a state file, on disk. The
 * constructor loads that folder, chosen() replaces it and start_for() offers it when the current
 * file's own folder is of no use. The mutex guards the remembered folder, which different threads
 * may read and change.
 */
#include "dialog_folders.hpp"

#include <sys/stat.h>

#include <fstream>


namespace larkspen {

namespace {

bool is_folder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/a.lkp" gives "/" rather than an empty string; "/home/a.lkp" gives "/home".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string read_state(const std::string& file) {
  if (file.empty()) return {};
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  // A file that cannot be read leaves the line empty, which counts as no remembered folder.
  return line.starts_with('/') ? line : std::string();
}

}  // namespace

DialogFolders::DialogFolders(std::string state_file)
    : state_file_(std::move(state_file)), last_(read_state(state_file_)) {}

std::string DialogFolders::start_for(const std::string& near) const {
  if (near.starts_with('/')) {
    const std::string beside = folder_of(near);
    if (is_folder(beside)) return beside;
  }
  std::lock_guard lock(mutex_);
  // The folder may have been removed since it was remembered, so it is checked at each use.
  return is_folder(last_) ? last_ : std::string();
}

void DialogFolders::chosen(const std::string& path) {
  const std::string folder = folder_of(path);
  // A line break would end the kept path early when it is read back.
  if (!folder.starts_with('/') || folder.find('\n') != std::string::npos) return;
  // Held through the write below, so that two choices cannot leave the file and last_ disagreeing.
  std::lock_guard lock(mutex_);
  if (folder == last_) return;
  last_ = folder;
  if (state_file_.empty()) return;
  // Losing this file loses only where the next dialog starts.
  std::ofstream(state_file_, std::ios::trunc) << folder << '\n';
}

}  // namespace larkspen
