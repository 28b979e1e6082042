#include "open_answer.hpp"

#include "file_io.hpp"
#include "json_text.hpp"
#include "utf8.hpp"

namespace larkspen {

std::string file_name_of(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  const auto slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return name == "." || name == ".." || name == "/" ? std::string() : std::string(name);
}

std::optional<std::string> extension_of(const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string remove_all(std::string text, const std::string& what) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
    out.append(text, from, at - from);
  out.append(text, from);
  return out;
}

Answer open_file_answer(const std::string& path) {
  const FileRead read = read_text_file(path);
  if (!read.ok()) return Answer::error(read.error);
  const std::string name = to_utf8_lossy(file_name_of(path));
  const std::string text_path = to_utf8_lossy(path);
  if (extension_of(name) == "txt") {
    return Answer::ok({{"baseName", remove_all(name, ".txt")},
                       {"fileName", name},
                       {"path", text_path},
                       {"success", true},
                       {"txtContent", read.bytes}});
  }
  JsonParse parsed = parse_json_text(read.bytes);
  if (!parsed.ok()) return Answer::error(parsed.error);
  return Answer::ok({{"data", std::move(parsed.value)}, {"path", text_path}, {"success", true}});
}

}  // namespace larkspen
