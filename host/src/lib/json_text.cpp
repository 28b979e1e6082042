#include "json_text.hpp"

namespace larkspen {

namespace {

struct Position {
  size_t line = 1;
  size_t column = 1;
};

Position position_at(std::string_view text, size_t offset) {
  Position p;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

std::string located(std::string_view what, std::string_view text, size_t offset) {
  const auto p = position_at(text, offset);
  return std::string(what) + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

// Offset of the first bracket that opens level kMaxJsonNesting + 1, if any.
// The parser itself sets no limit, so the depth is checked before parsing.
std::optional<size_t> too_deep_at(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
// error while parsing value - ..." reads better without the library's tag.
std::string readable(const nlohmann::json::exception& error) {
  std::string message = error.what();
  if (const auto tag_end = message.find("] "); message.starts_with("[json.exception") && tag_end != std::string::npos)
    message.erase(0, tag_end + 2);
  return message;
}

}  // namespace

JsonParse parse_json_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return {{}, located("byte-order mark is not JSON", text, 0)};
  // The library's reader takes a NUL for the end of the text and would
  // accept "{}\0anything" as {}; no JSON text holds one raw.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos)
    return {{}, located("NUL is not JSON", text, nul)};
  if (const auto deep = too_deep_at(text)) return {{}, located("recursion limit exceeded", text, *deep)};
  try {
    return {nlohmann::json::parse(text), {}};
  } catch (const nlohmann::json::exception& error) {
    // Not only syntax: a number beyond the range of a double ("1e400") is
    // refused with an out_of_range error, which must not escape either.
    return {{}, readable(error)};
  }
}

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace larkspen
