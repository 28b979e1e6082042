#pragma once

#include <string_view>

namespace larkspen {

// With LARKSPEN_STARTUP_TIMES=1 in the environment, each phase of start-up
// prints "larkspen: startup <phase> <ms>" to standard error, the time counted
// from the moment the process was created, so that the bench can say where
// the time before the window appears goes. Without it nothing is printed.
void mark_startup(std::string_view phase);

// Milliseconds since the process was created, or -1 when the system does
// not say.
double ms_since_process_start();

}  // namespace larkspen
