#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reply.hpp"

namespace larkspen {

// The desktop's list of recently used files.
class RecentFiles {
 public:
  virtual ~RecentFiles() = default;
  // `path` as the file system names it, absolute or relative to the working
  // folder; `media_type` such as "text/plain".
  virtual void add(const std::string& path, const std::string& media_type) = 0;
};

// The media type a file is listed with: what Larkspen wrote or read there,
// a note (JSON) unless the name ends in ".txt" in any letter case.
std::string recent_media_type(std::string_view path);

// Lists the files that the user opened or saved through the program's
// commands: the open and save dialogs' choices, overwrites, and files read
// by path (the start-up file and dropped files). Answers arrive on the UI
// thread, where the desktop's list lives.
class RecentFileLog {
 public:
  // Nothing inside `own_folders` (the program's own data: drafts, caches)
  // is ever listed.
  RecentFileLog(RecentFiles& desktop, std::vector<std::string> own_folders);

  // A reply that answers exactly as `reply` does and, when `command`
  // succeeded in opening or saving a file, lists that file.
  Reply watch(std::string_view command, const nlohmann::json& args, Reply reply);

 private:
  void list(const std::string& path);

  RecentFiles& desktop_;
  std::vector<std::string> own_folders_;
  std::set<std::string> listed_;
};

}  // namespace larkspen
