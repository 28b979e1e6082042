#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace larkspen {

inline constexpr int kMaxJsonNesting = 128;

struct JsonParse {
  nlohmann::json value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Strict JSON text: only space, tab, line feed and carriage return around the
// value, arrays and objects nested at most 128 deep, and no byte-order mark.
// Never throws: every reader error, a number beyond the range of a double
// included, comes back as a message naming the fault (with its line and
// column where the reader reports one).
JsonParse parse_json_text(std::string_view text);

// Compact JSON, UTF-8, object members in ascending key order; bytes that are
// not UTF-8 inside strings become U+FFFD instead of failing.
std::string to_json_text(const nlohmann::json& value);

}  // namespace larkspen
