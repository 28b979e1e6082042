#pragma once

#include <string>
#include <string_view>

namespace larkspen {

// uchardet's guess at the character set of `bytes`, in its own upper-case
// names ("SHIFT_JIS", "EUC-JP", "WINDOWS-1252"); empty when it has none.
// A guess only: the caller still has to find that the bytes decode.
std::string guess_charset(std::string_view bytes);

}  // namespace larkspen
