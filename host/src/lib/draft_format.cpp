/*
 * Converts drafts to and from their file form and holds the rules a draft must meet. draft_header
 * gives only the first line; the body's bytes follow it in the file. parse_draft cuts at the first
 * line feed, checks the header against what follows, rebuilds the draft and passes it through
 * draft_fault, the same check the store makes before writing.
 */
#include "draft_format.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "content_hash.hpp"
#include "json_text.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr std::string_view kFormat = "larkspen-draft/1";
constexpr size_t kMaxTabLength = 128;

// Null both for a missing member and for one of another type; otherwise points into the object,
// which must outlive it.
const std::string* string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

// No dot or slash gets through, so the file name stays within its folder and cannot begin like a
// temporary file's.
bool is_valid_tab_id(std::string_view tab) {
  if (tab.empty() || tab.size() > kMaxTabLength) return false;
  return std::all_of(tab.begin(), tab.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string write_copy_tab(std::string_view path) {
  // Room for 16 zero-padded hex digits and the closing NUL; with "write-" in front the id has 22
  // characters, all allowed by is_valid_tab_id.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(content_hash(path)));
  return std::string("write-") + hex;
}

std::optional<std::string> draft_fault(const Draft& draft) {
  if (!is_valid_tab_id(draft.tab)) return kBadTabId;
  if (draft.kind != "note" && draft.kind != "text" && draft.kind != "write")
    return "the kind must be \"note\", \"text\" or \"write\"";
  if (draft.kind == "write" && !draft.path) return "the copy of a write names the file written";
  const bool text = draft.kind == "text";
  const auto& ending = draft.line_ending;
  if (text && ending != "\n" && ending != "\r\n" && ending != "\r")
    return "a text file's line ending must be \"\\n\", \"\\r\\n\" or \"\\r\"";
  if (!text && !ending.empty()) return "only a text file's draft has a line ending";
  // Title and path go into the JSON header and the body into the JSON answer, and JSON text is
  // UTF-8.
  if (!is_valid_utf8(draft.title) || !is_valid_utf8(draft.body) || (draft.path && !is_valid_utf8(*draft.path)))
    return "the text is not UTF-8";
  // A NUL would cut the path short wherever it is passed as a C string.
  if (draft.path && (draft.path->empty() || draft.path->find('\0') != std::string::npos))
    return "the path is empty or holds NUL";
  return std::nullopt;
}

std::string draft_header(const Draft& draft) {
  nlohmann::json header = {
      {"bodyBytes", draft.body.size()},
      {"format", kFormat},
      {"kind", draft.kind},
      {"lineEnding", draft.line_ending.empty() ? nlohmann::json(nullptr) : nlohmann::json(draft.line_ending)},
      {"path", draft.path ? nlohmann::json(*draft.path) : nlohmann::json(nullptr)},
      {"tab", draft.tab},
      {"time", draft.time},
      {"title", draft.title},
  };
  // JSON escapes line feeds inside strings, so even with one in the title the first raw line feed
  // ends the header.
  return to_json_text(header) + "\n";
}

std::optional<Draft> parse_draft(std::string bytes, std::string& fault) {
  const auto end = bytes.find('\n');
  if (end == std::string::npos) {
    fault = "no header line";
    return std::nullopt;
  }
  JsonParse parsed = parse_json_text(std::string_view(bytes).substr(0, end));
  if (!parsed.ok()) {
    fault = "the header is not JSON: " + parsed.error;
    return std::nullopt;
  }
  const nlohmann::json& header = parsed.value;
  const std::string* format = header.is_object() ? string_member(header, "format") : nullptr;
  if (!format || *format != kFormat) {
    fault = "not a draft of this format";
    return std::nullopt;
  }
  const auto body_bytes = header.find("bodyBytes");
  // In a 125-byte file with its line feed at offset 120, 125 - 120 - 1 leaves 4 body bytes, and
  // bodyBytes must be exactly 4.
  const size_t present = bytes.size() - end - 1;
  if (body_bytes == header.end() || !body_bytes->is_number_unsigned() || body_bytes->get<uint64_t>() != present) {
    fault = "the body is cut short or too long";
    return std::nullopt;
  }
  const std::string* tab = string_member(header, "tab");
  const std::string* title = string_member(header, "title");
  const std::string* kind = string_member(header, "kind");
  const std::string* time = string_member(header, "time");
  const auto path = header.find("path");
  const auto ending = header.find("lineEnding");
  if (!tab || !title || !kind || !time || path == header.end() || !(path->is_null() || path->is_string()) ||
      ending == header.end() || !(ending->is_null() || ending->is_string())) {
    fault = "a member of the header is missing or of the wrong type";
    return std::nullopt;
  }
  Draft draft;
  draft.tab = *tab;
  draft.title = *title;
  draft.kind = *kind;
  draft.time = *time;
  if (path->is_string()) draft.path = path->get<std::string>();
  if (ending->is_string()) draft.line_ending = ending->get<std::string>();
  // The header's values are copied out by now; erasing the line lets the body keep the file's
  // buffer instead of filling a second one.
  bytes.erase(0, end + 1);
  draft.body = std::move(bytes);
  if (auto why = draft_fault(draft)) {
    fault = *why;
    return std::nullopt;
  }
  return draft;
}

}  // namespace larkspen
