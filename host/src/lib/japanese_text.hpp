#pragma once

#include <string_view>

namespace larkspen {

// Whether a word (UTF-8) holds kana, kanji or the marks written with them
// (the prolonged sound mark, iteration marks, full-width and half-width
// forms). No dictionary of another language can judge such a word.
bool holds_japanese(std::string_view word);

}  // namespace larkspen
