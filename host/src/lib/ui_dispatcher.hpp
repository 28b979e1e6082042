#pragma once

#include <functional>

namespace larkspen {

// Runs work on the UI thread, later, in the order posted. Safe to call from
// any thread.
class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace larkspen
