#pragma once

#include <optional>
#include <string>
#include <vector>

namespace larkspen {

// The first argument after the program's own path whose lower-cased form
// ends with ".lkp", ".txt" or ".json", exactly as given. Arguments that are
// not UTF-8 are turned into text first (ill-formed bytes become U+FFFD), so
// the page still hears of the file and reports that it cannot be read.
std::optional<std::string> note_file_argument(const std::vector<std::string>& arguments);

// Whether the full-Unicode lower-cased form of `text` ends with one of the
// note extensions. Only A-Z and the KELVIN SIGN lower-case into the ASCII
// letters these extensions use.
bool lowercase_ends_with_note_extension(const std::string& text);

}  // namespace larkspen
