#pragma once

#include <string>

namespace larkspen::platform {

// For measuring responsiveness: while running, notes every time the GTK main
// loop comes back late to a 5 ms timer, and writes those stalls ("<wall-clock
// ms> <stall ms>" per line) to `report_path` when stopped. Started only when
// the environment asks for it; costs nothing otherwise.
class MainLoopProbe {
 public:
  explicit MainLoopProbe(std::string report_path);
  ~MainLoopProbe();  // stops and writes the report
  MainLoopProbe(const MainLoopProbe&) = delete;
  MainLoopProbe& operator=(const MainLoopProbe&) = delete;

 private:
  struct State;
  State* state_;
};

}  // namespace larkspen::platform
