#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "closed_tabs.hpp"
#include "known_files.hpp"
#include "reply.hpp"
#include "serial_worker.hpp"

namespace larkspen {

// The page's commands for the bin of closed tabs:
//
//   bin_tab     {title, body, kind: "note"|"text", unsaved: bool,
//                path?, identity?, encoding?, lineEnding? (with kind "text"),
//                caret?: object}                     -> {"id", "success": true}
//   closed_tabs {action: "list"}  -> {"tabs": [{"id", "kind", "path", "time",
//                "title", "unsaved"}]}  (newest first, no bodies)
//   closed_tabs {action: "read", id} -> {"tab": {every member bin_tab took,
//                "id", "time", "file": "none"|"unchanged"|"changed"|"gone"}}
//                ("unchanged": the file still holds what the tab was tied to)
//   closed_tabs {action: "remove", id}              -> {"success": true}
//
// Every one runs on the file worker.
class ClosedTabCommands {
 public:
  ClosedTabCommands(SerialWorker& io, std::shared_ptr<ClosedTabs> bin, std::shared_ptr<const KnownFiles> known);

  static bool knows(std::string_view name);
  void handle(std::string_view name, nlohmann::json args, Reply reply);

 private:
  void bin_tab(nlohmann::json& args, Reply reply);
  void closed_tabs(nlohmann::json& args, Reply reply);

  SerialWorker& io_;
  std::shared_ptr<ClosedTabs> bin_;
  std::shared_ptr<const KnownFiles> known_;
};

}  // namespace larkspen
