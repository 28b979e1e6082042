#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace larkspen::fuzz {

// The WHATWG UTF-8 decoder, written from its algorithm (bytes needed and
// the bounds of the next byte) rather than from the host's tables, so that
// the two can be held against each other. Each ill-formed subpart becomes
// one U+FFFD; `faults` counts them.
inline std::u32string whatwg_decode(std::string_view bytes, size_t* faults = nullptr) {
  std::u32string out;
  size_t errors = 0;
  uint32_t code_point = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b <= 0x7F) {
        out += static_cast<char32_t>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        code_point = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        code_point = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = b & 0x7;
      } else {
        out += U'\uFFFD';
        ++errors;
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The byte is not consumed: it starts the next sequence.
      code_point = 0, needed = 0, seen = 0, lower = 0x80, upper = 0xBF;
      out += U'\uFFFD';
      ++errors;
      continue;
    }
    ++i;
    lower = 0x80, upper = 0xBF;
    code_point = (code_point << 6) | (b & 0x3F);
    if (++seen == needed) {
      out += static_cast<char32_t>(code_point);
      code_point = 0, needed = 0, seen = 0;
    }
  }
  if (needed != 0) {
    out += U'\uFFFD';
    ++errors;
  }
  if (faults) *faults = errors;
  return out;
}

inline bool reference_valid_utf8(std::string_view bytes) {
  size_t faults = 0;
  whatwg_decode(bytes, &faults);
  return faults == 0;
}

inline std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace larkspen::fuzz
