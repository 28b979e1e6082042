#pragma once

#include <string>

#include "answer.hpp"

namespace larkspen {

// The system's text for an error number followed by " (os error N)".
std::string os_error_message(int error_number);

// A system failure: that message, and the number itself for the page
// ({"errno": N}).
Failure system_failure(int error_number);

}  // namespace larkspen
