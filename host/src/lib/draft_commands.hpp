#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "drafts_store.hpp"
#include "reply.hpp"
#include "serial_worker.hpp"

namespace larkspen {

// The page's commands for drafts, beside the five file commands:
//
//   store_draft    {tab, title, body, kind: "note"|"text", path?: string|null,
//                   lineEnding?: "\n"|"\r\n"|"\r" (a text file's, required
//                   with kind "text")}                  -> {"success": true}
//   discard_draft  {tab}                                -> {"success": true}
//   recover_drafts {action: "take"}   -> {"damaged": [{"path", "reason"}],
//                   "drafts": [{"body", "kind", "lineEnding", "path", "tab",
//                   "time", "title"}]}   (drafts of instances no longer running;
//                   kind "write": the exact text an in-place write to `path`
//                   was writing when its instance ended, title "")
//   recover_drafts {action: "remove"} -> {"removed": n, "success": true}
//
// Every one runs on the file worker; a failure answers the system's error.
class DraftCommands {
 public:
  DraftCommands(SerialWorker& io, std::shared_ptr<DraftStore> store);

  static bool knows(std::string_view name);
  void handle(std::string_view name, nlohmann::json args, Reply reply);

 private:
  using Run = void (DraftCommands::*)(nlohmann::json& args, Reply reply);
  struct Command {
    std::string_view name;
    Run run;
  };
  static const Command kCommands[];

  void store_draft(nlohmann::json& args, Reply reply);
  void discard_draft(nlohmann::json& args, Reply reply);
  void recover_drafts(nlohmann::json& args, Reply reply);

  SerialWorker& io_;
  std::shared_ptr<DraftStore> store_;
};

// The answer of recover_drafts {action: "take"}.
nlohmann::json old_drafts_answer(OldDrafts found);

}  // namespace larkspen
