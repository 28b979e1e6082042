#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "protocol_names.hpp"

namespace larkspen {

// Why a request failed: a code the page decides on (one of
// protocol::error), a message for people and logs, and facts the page may
// need to ask the user (null for none).
struct Failure {
  std::string_view code;
  std::string message;
  nlohmann::json details;
};

// One answer to one page request: a success value, or a failure whose value
// is {"code": …, "message": …} with "details" when there are any.
struct Answer {
  bool success = true;
  nlohmann::json value;

  static Answer ok(nlohmann::json value) { return {true, std::move(value)}; }
  static Answer error(std::string_view code, std::string message, nlohmann::json details = nullptr) {
    nlohmann::json value = {{"code", code}, {"message", std::move(message)}};
    if (!details.is_null()) value["details"] = std::move(details);
    return {false, std::move(value)};
  }
  static Answer error(Failure failure) {
    return error(failure.code, std::move(failure.message), std::move(failure.details));
  }
};

}  // namespace larkspen
