#include "message_text.hpp"

#include "utf8.hpp"

namespace larkspen {

std::string screenful(std::string_view text, size_t max_lines, size_t max_characters) {
  size_t lines = 1;
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    const bool more_lines = byte == '\n' && lines == max_lines && at + 1 < text.size();
    if (characters == max_characters || more_lines) {
      // A cut at a line's end puts the mark on a line of its own.
      return to_utf8_lossy(text.substr(0, at)) + (byte == '\n' ? "\n" : "") + std::string(kCutMark);
    }
    ++characters;
    if (byte == '\n') ++lines;
  }
  return to_utf8_lossy(text);
}

}  // namespace larkspen
