#pragma once

#include <optional>
#include <string>
#include <vector>

namespace larkspen {

// The note named on the command line: the first argument after the
// program's own path whose lower-cased form ends with ".lkp", ".txt" or
// ".json", exactly as given. An argument the host cannot act on (not UTF-8,
// see path_refusal) is passed over, never handed on in a replaced form, and
// the first such one is kept, as text for a message, in `refused`.
struct NoteArgument {
  std::optional<std::string> path;
  std::optional<std::string> refused;
};
NoteArgument note_file_argument(const std::vector<std::string>& arguments);

// Whether the full-Unicode lower-cased form of `text` ends with one of the
// note extensions. Only A-Z and the KELVIN SIGN lower-case into the ASCII
// letters these extensions use.
bool lowercase_ends_with_note_extension(const std::string& text);

}  // namespace larkspen
