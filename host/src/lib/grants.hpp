#pragma once

#include <span>
#include <string>
#include <string_view>

namespace larkspen {

// Built-in host operations, named "facility.operation", that one window's
// page may call. The program's own commands need no grant.
struct Grant {
  std::string_view window_label;
  std::span<const std::string_view> operations;
};

std::span<const Grant> grant_table();

bool is_granted(std::string_view window_label, std::string_view operation);

std::string refusal_message(std::string_view operation);

}  // namespace larkspen
