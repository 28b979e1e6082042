#pragma once

#include <string>

#include "answer.hpp"

namespace larkspen {

// The answer for a file chosen in the open dialog: its text when the
// extension is exactly "txt", otherwise its parsed JSON value.
Answer open_file_answer(const std::string& path);

// The last component of a path ("" when there is none).
std::string file_name_of(const std::string& path);

// The part of a file name after its last dot; none for a name without a dot
// or whose only dot is its first character.
std::optional<std::string> extension_of(const std::string& file_name);

// `text` with every occurrence of `what` removed, left to right.
std::string remove_all(std::string text, const std::string& what);

}  // namespace larkspen
