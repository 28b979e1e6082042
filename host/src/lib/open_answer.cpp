/*
 * Turns a file's path and bytes into the answer the page gets, choosing by the name's extension
 * between decoded text and a parsed JSON note. The name helpers work on strings alone, while
 * with_default_extension also asks the file system. Bytes arrive already read, so nothing here
 * opens a file.
 */
#include "open_answer.hpp"

#include <sys/stat.h>

#include "file_io.hpp"
#include "json_text.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters must match exactly.
bool equal_any_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Follows links: a directory counts as existing, a link whose target is missing does not.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Trailing slashes are dropped first, so "/a/b/" gives "b". The loop stops at one character, which
// leaves "/" for the last line to turn into an empty name.
std::string file_name_of(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  const auto slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return name == "." || name == ".." || name == "/" ? std::string() : std::string(name);
}

std::optional<std::string> extension_of(const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  // "a.tar.gz" gives "gz" and ".lkp" gives none. "note." gives an empty extension, which is still
  // an extension to the callers.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

bool ends_with_any_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equal_any_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string remove_all_any_case(const std::string& text, const std::string& what) {
  // An empty pattern would match at every position without moving forward, and the loop would
  // never end.
  if (what.empty()) return text;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    // Near the end substr returns fewer characters, so the lengths differ and the rest is copied.
    // Output is not scanned again: removing ".txt" from ".t.txtxt" leaves ".txt".
    if (equal_any_case(std::string_view(text).substr(at, what.size()), what)) {
      at += what.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

std::string with_default_extension(const std::string& path, const std::string& extension) {
  // A file that exists under the typed name wins over the extended one. When neither exists the
  // path comes back as typed, so a later error names what the user entered.
  if (extension.empty() || extension_of(file_name_of(path)) || exists(path)) return path;
  const std::string extended = path + "." + extension;
  return exists(extended) ? extended : path;
}

Answer open_file_answer(const std::string& path, std::string bytes, const std::string& identity,
                        std::optional<TextEncoding> wanted) {
  const std::string name = file_name_of(path);
  const auto extension = extension_of(name);
  // A file named as anything but a note is read as text: one the user chose
  // under 「すべてのファイル」 opens as what it most likely is. A name with no
  // extension at all is still read as a note, as it always was.
  const bool note = !extension || equal_any_case(*extension, "lkp") || equal_any_case(*extension, "json");
  if (!note) {
    // An encoding asked for is the only one tried; detection runs only when none was given.
    auto decoded = wanted ? decode_text_as(bytes, *wanted) : decode_text(bytes);
    if (!decoded) {
      return wanted ? Answer::error(protocol::error::not_decodable,
                                    "the file is not text in " + std::string(name_of(*wanted)),
                                    {{"encoding", name_of(*wanted)}})
                    : Answer::error(protocol::error::not_decodable, "the file is not text in any encoding known here");
    }
    // Every ".txt" goes, not just the last: "a.TXT.txt" has the base name "a", while fileName
    // keeps the full name.
    nlohmann::json answer = {{"baseName", remove_all_any_case(name, ".txt")},
                             {"encoding", name_of(decoded->encoding)},
                             {"fileName", name},
                             {"identity", identity},
                             {"path", path},
                             {"success", true},
                             {"txtContent", std::move(decoded->text)}};
    if (!decoded->byte_forms.empty()) answer["byteForms"] = std::move(decoded->byte_forms);
    return Answer::ok(std::move(answer));
  }
  // Checked before parsing, so wrongly encoded bytes get their own error code instead of a JSON
  // syntax message.
  if (!is_valid_utf8(bytes)) return Answer::error(protocol::error::not_utf8, kNotUtf8);
  JsonParse parsed = parse_json_text(bytes);
  // An empty file says so: the page tells "empty" apart from "broken".
  if (!parsed.ok())
    return Answer::error(protocol::error::not_json, std::move(parsed.error),
                         bytes.empty() ? nlohmann::json{{"empty", true}} : nlohmann::json(nullptr));
  return Answer::ok({{"data", std::move(parsed.value)}, {"identity", identity}, {"path", path}, {"success", true}});
}

}  // namespace larkspen
