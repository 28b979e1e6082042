#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspen {

// Takes a command's declared string arguments out of its arguments object,
// in the order given. Stops at the first one that is absent or not a string
// and names it in `error`.
struct DecodedArgs {
  std::vector<std::string> values;
  std::string error;
  bool ok() const { return error.empty(); }
};

DecodedArgs decode_string_args(std::string_view command, nlohmann::json& args,
                               std::initializer_list<std::string_view> keys);

}  // namespace larkspen
