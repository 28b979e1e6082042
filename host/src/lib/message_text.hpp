#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspen {

inline constexpr std::string_view kCutMark = "…（以下省略）";

// What a message box shows of a page's text: at most `max_lines` lines and
// `max_characters` characters, ending in kCutMark when anything was left
// out. Laying out megabytes would hold the UI thread for minutes, and no
// one reads past a screenful in a message box anyway. Bytes that are not
// UTF-8 are shown as U+FFFD.
std::string screenful(std::string_view text, size_t max_lines = 30, size_t max_characters = 2000);

}  // namespace larkspen
