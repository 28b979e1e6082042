#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "dialog_service.hpp"
#include "host_window.hpp"
#include "print_commands.hpp"
#include "reply.hpp"

namespace larkspen {

// The host's own operations ("event.listen", "dialog.message", …) behind the
// grant table: an operation runs only when the window's grant lists it.
class BuiltinHandler {
 public:
  BuiltinHandler(const AppContext& context, DialogService& dialogs, HostWindow& window);

  void handle(std::string_view window_label, std::string_view operation, nlohmann::json args, Reply reply);

  // Called once, when the page first subscribes to host events: its own
  // start-up has run by then.
  void on_page_listening(std::function<void()> callback) { on_page_listening_ = std::move(callback); }

  // Printing the page; without it the print operations are not available.
  void keep_printing(PrintCommands& printing) { printing_ = &printing; }

 private:
  bool run_event(std::string_view op, const nlohmann::json& args, Reply& reply);
  bool run_dialog(std::string_view op, const nlohmann::json& args, Reply& reply);
  bool run_query(std::string_view op, Reply& reply);

  const AppContext& context_;
  DialogService& dialogs_;
  HostWindow& window_;
  long next_listener_id_ = 1;
  std::function<void()> on_page_listening_;
  PrintCommands* printing_ = nullptr;
};

}  // namespace larkspen
