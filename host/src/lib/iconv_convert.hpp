#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspen {

// A strict conversion between two encodings by the C library's iconv, with
// names as iconv knows them ("CP932", "UTF-8"). Nothing is replaced or
// skipped: a byte sequence the source encoding does not define, one cut off
// by the end of the input, or a character the target cannot hold stops the
// conversion at that place.
struct Converted {
  std::string bytes;
  bool ok = false;
  // Where the input could not be taken further, when not ok.
  size_t stopped_at = 0;
};

Converted convert_strictly(std::string_view input, const char* from, const char* to);

// Whether iconv knows both names.
bool can_convert(const char* from, const char* to);

// The input bytes of each character of `input` in the stateless encoding
// `from`, one after another, to `visit(bytes, utf32_code_point)`. False when
// the input is not well formed in `from`.
template <typename Visit>
bool for_each_character(std::string_view input, const char* from, Visit&& visit);

namespace detail {
// One character at a time: the code point of the character at `input`, and
// how many bytes it took; zero bytes when ill formed or cut off.
struct Stepper {
  explicit Stepper(const char* from);
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;
  bool usable() const;
  size_t step(std::string_view input, char32_t& code_point);

 private:
  void* cd_;
};
}  // namespace detail

template <typename Visit>
bool for_each_character(std::string_view input, const char* from, Visit&& visit) {
  detail::Stepper stepper(from);
  if (!stepper.usable()) return false;
  while (!input.empty()) {
    char32_t code_point = 0;
    const size_t taken = stepper.step(input, code_point);
    if (taken == 0) return false;
    visit(input.substr(0, taken), code_point);
    input.remove_prefix(taken);
  }
  return true;
}

}  // namespace larkspen
