#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace larkspen {

// What the built-in operations may learn of the main window, and the one
// thing they may do with the page: deliver an event to it.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual std::string title() const = 0;
  virtual std::pair<int, int> inner_size() const = 0;
  virtual void emit_event(std::string_view name, const nlohmann::json& payload) = 0;
};

}  // namespace larkspen
