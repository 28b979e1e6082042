#pragma once

namespace larkspen {

// The whole program: builds the application context, opens the main window
// and runs the event loop. Never returns; ends the process with status 0
// after a normal close and 101 after a start-up failure.
[[noreturn]] void run();

}  // namespace larkspen
