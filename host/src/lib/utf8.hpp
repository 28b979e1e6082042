#pragma once

#include <string>
#include <string_view>

namespace larkspen {

bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed sequence by U+FFFD, one replacement per maximal
// ill-formed subpart (the same result as the WHATWG decoder).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace larkspen
