/*
 * Picks a media type by two linear scans over small constant tables, leading bytes before
 * extension, and falls through to HTML when neither matches. The returned views point at string
 * literals, so they outlive both arguments.
 */
#include "content_type.hpp"

#include <array>
#include <utility>

namespace larkspen {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// A view built from a literal ends at its first NUL, so a signature containing a zero byte would
// be cut short here.
constexpr std::array kSignatures = {
    Pair{"\x89PNG\r\n\x1A\n", "image/png"},
    Pair{"wOF2", "font/woff2"},
    Pair{"wOFF", "font/woff"},
};

constexpr std::array kExtensions = {
    Pair{"css", "text/css"},        Pair{"html", "text/html"},
    Pair{"js", "text/javascript"},  Pair{"json", "application/json"},
    Pair{"svg", "image/svg+xml"},   Pair{"ico", "image/vnd.microsoft.icon"},
    Pair{"txt", "text/plain"},      Pair{"png", "image/png"},
    Pair{"woff2", "font/woff2"},    Pair{"woff", "font/woff"},
    Pair{"ttf", "font/ttf"},
};

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // Searching only after the last slash keeps "/v1.2/page" from yielding "2/page"; it has no
  // extension, while "/a.min.js" gives "js".
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

std::string_view content_type_for(std::string_view request_path, std::string_view body) {
  const auto ext = extension_of(request_path);
  if (ext != "svg") {
    for (const auto& [signature, type] : kSignatures)
      if (body.starts_with(signature)) return type;
  }
  // The comparison is exact, so "CSS" does not match "css".
  for (const auto& [known, type] : kExtensions)
    if (ext == known) return type;
  return "text/html";
}

}  // namespace larkspen
