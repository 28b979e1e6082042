#pragma once

namespace larkspen {

// The points between a write's steps on disk, named, where a process can be
// cut short. The fault-injection tests set the hook to kill the writing
// process at each point in turn; nothing else sets it, so elsewhere passing
// a point is one test of a null pointer.
using WriteStepHook = void (*)(const char* step);
inline WriteStepHook write_step_hook = nullptr;

inline void write_step(const char* step) {
  if (write_step_hook) write_step_hook(step);
}

}  // namespace larkspen
