/*
 * Finds the note to open among the process arguments. Each argument after the first is tested by
 * its lower-cased ending, then by path_refusal, and the first to pass both ends the search.
 */
#include "cli_args.hpp"

#include <array>
#include <string_view>

#include "path_check.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr std::array<std::string_view, 3> kExtensions = {".lkp", ".txt", ".json"};
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";  // U+212A lower-cases to "k"

// The lower-cased ASCII tail of `text`, at most `count` characters long,
// stopping at the first character that does not lower-case into ASCII.
std::string ascii_lowercase_tail(std::string_view text, size_t count) {
  std::string tail;
  while (!text.empty() && tail.size() < count) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
      tail.insert(tail.begin(), static_cast<char>(last >= 'A' && last <= 'Z' ? last + 32 : last));
      text.remove_suffix(1);
    } else if (text.ends_with(kKelvinSign)) {
      tail.insert(tail.begin(), 'k');
      text.remove_suffix(kKelvinSign.size());
    } else {
      // What was already taken still counts: "é.txt" stops here with ".txt" and matches.
      break;
    }
  }
  return tail;
}

}  // namespace

bool lowercase_ends_with_note_extension(const std::string& text) {
  // Five is the length of ".json", the longest extension, so a longer one would need a larger
  // count. "MEMO.TXT" gives "o.txt", which ends with ".txt".
  const std::string tail = ascii_lowercase_tail(text, 5);
  for (auto ext : kExtensions)
    if (std::string_view(tail).ends_with(ext)) return true;
  return false;
}

NoteArgument note_file_argument(const std::vector<std::string>& arguments) {
  NoteArgument found;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!lowercase_ends_with_note_extension(argument)) continue;
    if (!path_refusal(argument)) {
      found.path = argument;
      break;
    }
    // Only the first refusal is kept, and the search goes on, so both fields can end up set.
    if (!found.refused) found.refused = to_utf8_lossy(argument);
  }
  return found;
}

}  // namespace larkspen
