#include "iconv_convert.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace larkspen {

namespace {

// iconv_open() reports failure with this value, not with null.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class Converter {
 public:
  // iconv_open() takes the target encoding first, the reverse of the order here.
  Converter(const char* from, const char* to) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != kNoConverter) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool can_convert(const char* from, const char* to) { return Converter(from, to).get() != kNoConverter; }

Converted convert_strictly(std::string_view input, const char* from, const char* to) {
  Converter converter(from, to);
  Converted result;
  if (converter.get() == kNoConverter) return result;
  // Most text grows by at most half its size between these encodings; the
  // room doubles when it does not.
  result.bytes.resize(input.size() + input.size() / 2 + 16);
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  size_t written = 0;
  // The last round, with no input, lets a stateful encoding (ISO-2022-JP)
  // return to its initial state.
  for (bool flushing = false;;) {
    // Worked out anew each round, since a resize may have moved the buffer.
    char* out = result.bytes.data() + written;
    size_t out_left = result.bytes.size() - written;
    const size_t done = flushing ? ::iconv(converter.get(), nullptr, nullptr, &out, &out_left)
                                 : ::iconv(converter.get(), &in, &in_left, &out, &out_left);
    // Saved at once, before another call can change it.
    const int error = errno;
    written = result.bytes.size() - out_left;
    if (done != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    // E2BIG only means the output is full: `in` and `in_left` have moved past what was converted,
    // so the next round goes on from there. Any other error stops at the start of the offending
    // sequence: three bytes with the last one bad leave in_left at 1, so stopped_at is 2.
    if (error != E2BIG) {
      result.stopped_at = input.size() - in_left;
      result.bytes.clear();
      return result;
    }
    result.bytes.resize(result.bytes.size() * 2);
  }
  result.bytes.resize(written);
  result.ok = true;
  return result;
}

namespace detail {

Stepper::Stepper(const char* from) : cd_(::iconv_open("UTF-32LE", from)) {}

Stepper::~Stepper() {
  if (static_cast<iconv_t>(cd_) != kNoConverter) ::iconv_close(static_cast<iconv_t>(cd_));
}

bool Stepper::usable() const { return static_cast<iconv_t>(cd_) != kNoConverter; }

size_t Stepper::step(std::string_view input, char32_t& code_point) {
  // Room for exactly one character: the converter takes one and stops.
  // It is handed only a character's worth of input: glibc converts through
  // an inner form and, when the output is full, converts everything it
  // was handed again to find where it stopped, so handing it the rest of
  // the file made reading a file character by character quadratic.
  constexpr size_t kLongestCharacter = 4;
  unsigned char out_bytes[4] = {};
  char* in = const_cast<char*>(input.data());
  const size_t offered = std::min(input.size(), kLongestCharacter);
  size_t in_left = offered;
  char* out = reinterpret_cast<char*>(out_bytes);
  size_t out_left = sizeof out_bytes;
  ::iconv(static_cast<iconv_t>(cd_), &in, &in_left, &out, &out_left);
  // One character written is one taken, whatever stopped the converter
  // after it (no room, or the next one cut off or ill formed, which the
  // next step finds).
  if (out_left != 0) return 0;
  code_point = static_cast<char32_t>(out_bytes[0] | (out_bytes[1] << 8) | (out_bytes[2] << 16) |
                                     (static_cast<char32_t>(out_bytes[3]) << 24));
  return offered - in_left;
}

}  // namespace detail

}  // namespace larkspen
