#pragma once

#include <string>
#include <string_view>

#include "builtin_handler.hpp"
#include "command_handler.hpp"
#include "reply.hpp"

namespace larkspen {

// Takes one request from the page, {"cmd": name, "args": {...}} as JSON text,
// and sends it to the program's commands or to the built-in operations.
class RequestRouter {
 public:
  RequestRouter(CommandHandler& commands, BuiltinHandler& builtins, std::string window_label);

  void route(std::string_view request_text, Reply reply);

 private:
  CommandHandler& commands_;
  BuiltinHandler& builtins_;
  std::string window_label_;
};

}  // namespace larkspen
