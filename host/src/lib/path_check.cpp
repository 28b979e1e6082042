/*
 * Refuses paths that hold a NUL or are not UTF-8, and filters lists by the same test. NUL is
 * itself valid UTF-8, so it needs its own check.
 */
#include "path_check.hpp"

#include <algorithm>

#include "utf8.hpp"

namespace larkspen {

std::optional<Failure> path_refusal(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Failure{protocol::error::invalid_path, kPathHoldsNul, nullptr};
  if (!is_valid_utf8(path)) return Failure{protocol::error::invalid_path, kPathNotUtf8, nullptr};
  return std::nullopt;
}

std::vector<std::string> paths_with_text_form(std::vector<std::string> paths) {
  std::erase_if(paths, [](const std::string& path) { return path_refusal(path).has_value(); });
  return paths;
}

}  // namespace larkspen
