#include "utf8.hpp"

#include <cstdint>
#include <cstring>

namespace larkspen {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `pos`, or 0 when the
// sequence is ill-formed; `valid_prefix` then holds how many bytes form the
// maximal ill-formed subpart (at least 1).
size_t sequence_length(std::string_view s, size_t pos, size_t& valid_prefix) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  valid_prefix = 1;
  if (lead < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return 0;
    const unsigned char c = byte(pos + i);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) return 0;
    valid_prefix = i + 1;
  }
  return need + 1;
}

// Notes are mostly ASCII (markup, base64 pictures): skip it a word at a time
// so that checking megabytes costs little next to writing them.
size_t skip_ascii(std::string_view s, size_t pos) {
  while (pos + 8 <= s.size()) {
    uint64_t word;
    std::memcpy(&word, s.data() + pos, 8);
    if (word & 0x8080808080808080u) break;
    pos += 8;
  }
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

size_t utf8_checked_prefix(std::string_view bytes, bool& ill_formed) {
  ill_formed = false;
  for (size_t pos = skip_ascii(bytes, 0); pos < bytes.size(); pos = skip_ascii(bytes, pos)) {
    size_t prefix;
    const size_t len = sequence_length(bytes, pos, prefix);
    if (len == 0) {
      // A sequence whose start is sound but whose end is missing may be
      // completed by the next piece.
      const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
      ill_formed = pos + prefix < bytes.size() || lead < 0xC2 || lead > 0xF4;
      return pos;
    }
    pos += len;
  }
  return bytes.size();
}

bool is_valid_utf8(std::string_view bytes) {
  bool ill_formed = false;
  return utf8_checked_prefix(bytes, ill_formed) == bytes.size();
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    size_t prefix;
    const size_t len = sequence_length(bytes, pos, prefix);
    if (len == 0) {
      out += kReplacement;
      pos += prefix;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

}  // namespace larkspen
