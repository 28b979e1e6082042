#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.hpp"

namespace larkspen {

inline constexpr const char* kPathNotUtf8 = "ファイル名が UTF-8 ではないため、このファイルは扱えません";
inline constexpr const char* kPathHoldsNul = "ファイル名に NUL 文字が含まれているため、このファイルは扱えません";

// Why the host will not act on `path` (an invalid-path failure in words the
// page can show); none when it may. A NUL ends a path for the system, so "secret.txt\0.lkp"
// would reach secret.txt. A path that is not UTF-8 has no exact text form
// for the page to hold, and any stand-in (U+FFFD for the odd bytes) names
// another file, which a later save would create beside the real one.
std::optional<Failure> path_refusal(std::string_view path);

// The paths the page may be given, in order; the others are left out.
std::vector<std::string> paths_with_text_form(std::vector<std::string> paths);

}  // namespace larkspen
