#pragma once

#include <string>

namespace larkspen {

// The system's text for an error number followed by " (os error N)".
std::string os_error_message(int error_number);

}  // namespace larkspen
