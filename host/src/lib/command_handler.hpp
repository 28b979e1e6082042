#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "dialog_service.hpp"
#include "reply.hpp"
#include "serial_worker.hpp"

namespace larkspen {

// The program's own five commands. File work goes to the serial worker;
// dialogs go to the dialog service; nothing blocks the caller.
class CommandHandler {
 public:
  CommandHandler(std::vector<std::string> process_arguments, DialogService& dialogs, SerialWorker& io);

  // Exact, case-sensitive names only.
  static bool knows(std::string_view name);

  // Arguments are checked, in declaration order, before anything runs.
  void handle(std::string_view name, nlohmann::json args, Reply reply);

 private:
  void get_cli_args(Reply reply) const;
  void read_file_content(nlohmann::json& args, Reply reply);
  void save_file_overwrite(nlohmann::json& args, Reply reply);
  void show_save_dialog(nlohmann::json& args, Reply reply);
  void show_open_dialog(Reply reply);

  std::vector<std::string> arguments_;
  DialogService& dialogs_;
  SerialWorker& io_;
};

}  // namespace larkspen
