// The command line: arguments are any bytes but NUL. The note named is the
// first argument after the program's path that ends with a note extension
// once lower-cased and that the host can act on, exactly as given; one it
// cannot act on is never handed on in another form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_args.hpp"
#include "fuzz_check.hpp"
#include "path_check.hpp"
#include "reference_utf8.hpp"

using namespace larkspen;

namespace {

// Full Unicode lower-casing of the characters that can end up as ASCII
// letters: A-Z, and U+212A KELVIN SIGN, which lower-cases to 'k'. Any other
// character lower-cases to something that is not ASCII, or to itself.
char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c == U'\u212A') return U'k';
  return c;
}

bool reference_ends_with_extension(const std::string& argument) {
  std::u32string lowered;
  for (const char32_t c : fuzz::whatwg_decode(argument)) lowered += lower(c);
  for (const std::u32string_view ext : {U".lkp", U".txt", U".json"})
    if (std::u32string_view(lowered).ends_with(ext)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"larkspen"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  arguments.push_back(std::move(current));

  for (size_t i = 1; i < arguments.size(); ++i) {
    // A byte that is not UTF-8 has no lower-case form to compare; the
    // reference reads it as U+FFFD, which ends no extension either.
    if (fuzz::reference_valid_utf8(arguments[i]))
      FUZZ_REQUIRE(lowercase_ends_with_note_extension(arguments[i]) == reference_ends_with_extension(arguments[i]));
  }

  const NoteArgument found = note_file_argument(arguments);
  std::optional<std::string> expected_path, expected_refused;
  for (size_t i = 1; i < arguments.size() && !expected_path; ++i) {
    if (!lowercase_ends_with_note_extension(arguments[i])) continue;
    if (!path_refusal(arguments[i]))
      expected_path = arguments[i];
    else if (!expected_refused)
      expected_refused = arguments[i];
  }
  FUZZ_REQUIRE(found.path == expected_path);
  if (found.path) FUZZ_REQUIRE(fuzz::reference_valid_utf8(*found.path));
  FUZZ_REQUIRE(found.refused.has_value() == expected_refused.has_value());
  if (found.refused) {
    // Only as text for a message: the odd bytes shown as U+FFFD.
    FUZZ_REQUIRE(fuzz::reference_valid_utf8(*found.refused));
    FUZZ_REQUIRE(*found.refused == fuzz::encode_utf8(fuzz::whatwg_decode(*expected_refused)));
  }
  return 0;
}
