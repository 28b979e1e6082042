#include "japanese_text.hpp"

#include <array>
#include <utility>

namespace larkspen {

namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 9> kJapaneseRanges = {{
    {0x3000, 0x303F},    // CJK symbols and punctuation: 々, 〆, 〇, 「」
    {0x3040, 0x309F},    // hiragana
    {0x30A0, 0x30FF},    // katakana, ー
    {0x31F0, 0x31FF},    // katakana phonetic extensions
    {0x3400, 0x4DBF},    // CJK extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFF00, 0xFFEF},    // full-width and half-width forms
    {0x20000, 0x3FFFF},  // the supplementary ideographic planes
}};

bool is_japanese(char32_t c) {
  for (const auto& [first, last] : kJapaneseRanges)
    if (c >= first && c <= last) return true;
  return false;
}

}  // namespace

bool holds_japanese(std::string_view word) {
  // Only multi-byte sequences can be Japanese; a stray byte is skipped.
  for (size_t i = 0; i < word.size();) {
    const auto lead = static_cast<unsigned char>(word[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > word.size()) {
      ++i;
      continue;
    }
    char32_t c = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(word[i + k]) & 0x3F);
    if (is_japanese(c)) return true;
    i += length;
  }
  return false;
}

}  // namespace larkspen
