#pragma once

#include <string>
#include <string_view>

namespace larkspen {

bool is_valid_utf8(std::string_view bytes);

// For text that arrives in pieces: how many leading bytes are well-formed
// UTF-8 and end on a character boundary. A sequence cut off by the end of
// `bytes` is left for the next piece; `ill_formed` tells a real fault apart.
size_t utf8_checked_prefix(std::string_view bytes, bool& ill_formed);

// Replaces every ill-formed sequence by U+FFFD, one replacement per maximal
// ill-formed subpart (the same result as the WHATWG decoder).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace larkspen
