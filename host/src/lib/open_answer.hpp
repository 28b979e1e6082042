#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "answer.hpp"
#include "text_encoding.hpp"

namespace larkspen {

// The answer for a file opened (chosen in the open dialog, or named by the
// page), from its path, its bytes and its identity. When the name has an
// extension other than "lkp" or "json" (in any letter case): its text, decoded from the encoding `wanted` or
// else the one it is found to be in, with that encoding's name (and the
// forms to write it back with, when it has any); bytes that are not text in
// it are refused as not-decodable. A note's bytes must be UTF-8 JSON:
// its value, or the reader's message.
Answer open_file_answer(const std::string& path, std::string bytes, const std::string& identity,
                        std::optional<TextEncoding> wanted = std::nullopt);

// The last component of a path ("" when there is none).
std::string file_name_of(const std::string& path);

// The part of a file name after its last dot; none for a name without a dot
// or whose only dot is its first character.
std::optional<std::string> extension_of(const std::string& file_name);

// Whether `text` ends with `suffix`, ASCII letters compared in any case.
bool ends_with_any_case(std::string_view text, std::string_view suffix);

// `text` with every occurrence of `what` removed, left to right, ASCII
// letters compared in any case.
std::string remove_all_any_case(const std::string& text, const std::string& what);

// The file an open dialog's choice stands for: a name typed without an
// extension that names no file stands for that name with `extension`
// added, when such a file exists.
std::string with_default_extension(const std::string& path, const std::string& extension);

}  // namespace larkspen
