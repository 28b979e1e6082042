#pragma once

#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli_args.hpp"
#include "dialog_folders.hpp"
#include "dialog_service.hpp"
#include "in_place_copies.hpp"
#include "known_files.hpp"
#include "reply.hpp"
#include "serial_worker.hpp"

namespace larkspen {

// The program's own file commands. File work goes to the serial worker;
// dialogs go to the dialog service; nothing blocks the caller.
//
//   get_cli_args                        -> the start-up file's path, or null
//   read_file_content {path, force?}    -> the file's text
//   open_file {path, force?, encoding?} -> an opened file (below)
//   show_open_dialog                    -> an opened file, or {"success": false}
//   save_file_overwrite {path, data, force?, encoding?, byteForms?}
//                                       -> {"identity", "success": true}
//   show_save_dialog {defaultName, data, text?, openIdentities?}
//       -> {"identity", "path", "success": true}, {"success": false} when
//          cancelled, or {"identity", "openInTab": true, "path",
//          "success": false} when the chosen file is one of openIdentities
//          (nothing written)
//
// An opened file: {"data", "identity", "path", "success": true} for a note
// or other JSON, {"baseName", "byteForms"?, "encoding", "fileName",
// "identity", "path", "success": true, "txtContent"} for a name ending in
// .txt, read in the encoding asked for or found (not-decodable when its
// bytes are not text in it). A save with an encoding writes the text in it
// with the byteForms the file was opened with; a character it cannot hold
// is refused as unencodable {character, encoding}, nothing written. An identity is
// "<st_dev>:<st_ino>" of the file as it stands after the read or write.
// Without `force`, a file above the ask-first limit is refused as
// too-large; a save whose file changed since this process last read or
// wrote it, as changed-on-disk, and one whose file is no longer there, as
// not-found {path} (a forced save writes it again).
class CommandHandler {
 public:
  // `product_name` titles the host's own message boxes.
  CommandHandler(std::vector<std::string> process_arguments, DialogService& dialogs, SerialWorker& io,
                 std::string product_name);

  // Exact, case-sensitive names only.
  static bool knows(std::string_view name);

  // Arguments are checked, in declaration order, before anything runs.
  void handle(std::string_view name, nlohmann::json args, Reply reply);

  // A file larger than this is opened only once the user has agreed
  // (`force`): the page needs several times a file's size to show it, and
  // the user should know before the window is busy for long.
  static constexpr uint64_t kAskBeforeOpeningAbove = 100ull << 20;
  void ask_before_opening_above(uint64_t bytes) { ask_above_ = bytes; }

  // Where a file written in place first gets a copy of its new content
  // (save_file); until this is called there is none.
  void copy_in_place_writes_to(std::shared_ptr<InPlaceCopies> copies) { copies_ = std::move(copies); }
  // What the commands last read from or wrote to each file.
  std::shared_ptr<const KnownFiles> known_files() const { return known_; }
  // Where file dialogs start, and the record of where the user last chose.
  void start_dialogs_from(std::shared_ptr<DialogFolders> folders) { folders_ = std::move(folders); }

 private:
  using Run = void (CommandHandler::*)(nlohmann::json& args, Reply reply);
  struct Command {
    std::string_view name;
    Run run;
  };
  static const Command kCommands[];

  void get_cli_args(nlohmann::json& args, Reply reply);
  void read_file_content(nlohmann::json& args, Reply reply);
  void save_file_overwrite(nlohmann::json& args, Reply reply);
  void show_save_dialog(nlohmann::json& args, Reply reply);
  void show_open_dialog(nlohmann::json& args, Reply reply);
  void open_file(nlohmann::json& args, Reply reply);
  std::string start_folder(const std::optional<std::string>& near) const;

  NoteArgument note_argument_;
  bool told_of_refused_argument_ = false;
  DialogService& dialogs_;
  SerialWorker& io_;
  std::string product_name_;
  uint64_t ask_above_ = kAskBeforeOpeningAbove;
  // Shared with the jobs, which may outlive the handler at shutdown.
  std::shared_ptr<KnownFiles> known_ = std::make_shared<KnownFiles>();
  std::shared_ptr<InPlaceCopies> copies_;
  std::shared_ptr<DialogFolders> folders_;
};

}  // namespace larkspen
