#include "recent_files.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "protocol_names.hpp"

namespace larkspen {

namespace command = protocol::command;

namespace {

// Where a command's file is named: in its arguments (the page knew the
// path) or in its answer (the user chose it in a dialog).
enum class PathFrom { nowhere, arguments, answer };

PathFrom path_source(std::string_view name) {
  if (name == command::read_file_content || name == command::save_file_overwrite) return PathFrom::arguments;
  if (name == command::show_open_dialog || name == command::show_save_dialog || name == command::open_file)
    return PathFrom::answer;
  return PathFrom::nowhere;
}

bool reports_success(const nlohmann::json& value) {
  return value.is_object() && value.contains("success") && value["success"] == true;
}

// The file a successful answer opened or saved, if any. A read answers the
// file's text; the other three answer {"success": true, ...}.
std::optional<std::string> answered_file(std::string_view name, PathFrom from, const std::string& argument_path,
                                         const Answer& answer) {
  if (!answer.success) return std::nullopt;
  if (from == PathFrom::arguments) {
    if (name != command::read_file_content && !reports_success(answer.value)) return std::nullopt;
    return argument_path;
  }
  if (!reports_success(answer.value) || !answer.value.contains("path") || !answer.value["path"].is_string())
    return std::nullopt;
  return answer.value["path"].get<std::string>();
}

bool inside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

std::string recent_media_type(std::string_view path) {
  constexpr std::string_view kText = ".txt";
  const bool text = path.size() >= kText.size() &&
                    std::equal(kText.begin(), kText.end(), path.end() - kText.size(),
                               [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  return text ? "text/plain" : "application/json";
}

RecentFileLog::RecentFileLog(RecentFiles& desktop, std::vector<std::string> own_folders)
    : desktop_(desktop), own_folders_(std::move(own_folders)) {}

Reply RecentFileLog::watch(std::string_view command, const nlohmann::json& args, Reply reply) {
  const PathFrom from = path_source(command);
  if (from == PathFrom::nowhere) return reply;
  std::string argument_path;
  if (from == PathFrom::arguments) {
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) return reply;
    argument_path = args["path"].get<std::string>();
  }
  auto inner = share(std::move(reply));
  return Reply([this, inner, from, name = std::string(command), argument_path](Answer answer) {
    const auto file = answered_file(name, from, argument_path, answer);
    inner->answer(std::move(answer));
    if (file) list(*file);
  });
}

// Once per run for each path: an auto-save rewrites its file every second
// of typing, and the desktop's list need not be rewritten with it.
void RecentFileLog::list(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return;
  for (const auto& folder : own_folders_)
    if (inside(path, folder)) return;
  if (!listed_.insert(path).second) return;
  desktop_.add(path, recent_media_type(path));
}

}  // namespace larkspen
