#include "path_check.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace larkspen {

std::optional<std::string> path_refusal(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return kPathHoldsNul;
  if (!is_valid_utf8(path)) return kPathNotUtf8;
  return std::nullopt;
}

std::vector<std::string> paths_with_text_form(std::vector<std::string> paths) {
  std::erase_if(paths, [](const std::string& path) { return path_refusal(path).has_value(); });
  return paths;
}

}  // namespace larkspen
