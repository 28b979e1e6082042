#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace larkspen {

// One answer to one page request: a success value or a failure message.
struct Answer {
  bool success = true;
  nlohmann::json value;

  static Answer ok(nlohmann::json value) { return {true, std::move(value)}; }
  static Answer error(std::string message) { return {false, std::move(message)}; }
};

}  // namespace larkspen
