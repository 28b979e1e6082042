#include "os_error.hpp"

#include <cstring>

namespace larkspen {

std::string os_error_message(int error_number) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Failure system_failure(int error_number) {
  return {protocol::error::system, os_error_message(error_number), {{"errno", error_number}}};
}

}  // namespace larkspen
