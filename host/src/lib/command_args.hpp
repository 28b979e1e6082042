#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.hpp"

namespace larkspen {

// Arguments the page got wrong: "invalid args `key` for command `name`: why".
inline Failure invalid_args(std::string message) {
  return {protocol::error::invalid_args, std::move(message), nullptr};
}
std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view why);

// Takes a command's declared string arguments out of its arguments object,
// in the order given. Stops at the first one that is absent or not a string
// and names it in `error`.
struct DecodedArgs {
  std::vector<std::string> values;
  std::string error;
  bool ok() const { return error.empty(); }
  Failure failure() const { return invalid_args(error); }
};

DecodedArgs decode_string_args(std::string_view command, nlohmann::json& args,
                               std::initializer_list<std::string_view> keys);

// An argument the page may leave out (absent or null). Given with another
// type it is refused like a declared argument.
struct OptionalString {
  std::optional<std::string> value;
  std::string error;
  bool ok() const { return error.empty(); }
  Failure failure() const { return invalid_args(error); }
};
OptionalString decode_optional_string(std::string_view command, nlohmann::json& args, std::string_view key);

// A list of strings the page may leave out (absent or null: empty).
struct OptionalStrings {
  std::vector<std::string> values;
  std::string error;
  bool ok() const { return error.empty(); }
  Failure failure() const { return invalid_args(error); }
};
OptionalStrings decode_optional_strings(std::string_view command, nlohmann::json& args, std::string_view key);

struct OptionalBool {
  bool value = false;  // when left out
  std::string error;
  bool ok() const { return error.empty(); }
  Failure failure() const { return invalid_args(error); }
};
OptionalBool decode_optional_bool(std::string_view command, nlohmann::json& args, std::string_view key);

}  // namespace larkspen
