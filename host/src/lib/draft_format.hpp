#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkspen {

// One tab's unsaved work as it stood when its draft was written.
struct Draft {
  std::string tab;  // the tab's id: letters, digits, '-' and '_'
  std::string title;
  std::string body;                 // the body's markup, as the page holds it
  std::optional<std::string> path;  // the file the tab is tied to
  // "note" or "text" for a tab's work; "write" for the copy of what an
  // in-place write was writing to `path` (the file's exact text; no title).
  std::string kind = "note";
  std::string line_ending;  // a text file's "\n", "\r\n" or "\r"; empty for a note
  std::string time;         // when it was written, ISO 8601 in UTC
};

inline constexpr const char* kBadTabId = "the tab id must be 1 to 128 letters, digits, '-' or '_'";

// Whether `tab` may name a draft: it becomes a file name.
bool is_valid_tab_id(std::string_view tab);

// The tab id of the copy of an in-place write to `path`: one per file, so
// that a later write to it replaces an earlier one's copy.
std::string write_copy_tab(std::string_view path);

// Why a draft cannot be kept as it is (a bad tab id, kind or line ending,
// text that is not UTF-8, a write's copy without a path); none when it can.
std::optional<std::string> draft_fault(const Draft& draft);

// A draft file is one JSON line (every member but the body, and the body's
// length in bytes) followed by the body's bytes as they are: megabytes of
// markup are neither escaped when written nor parsed when read back.
std::string draft_header(const Draft& draft);
// The draft in `bytes`, or none with `fault` saying what is wrong with it.
std::optional<Draft> parse_draft(std::string bytes, std::string& fault);

}  // namespace larkspen
