#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "dialog_folders.hpp"
#include "dialog_service.hpp"
#include "page_printer.hpp"
#include "reply.hpp"
#include "serial_worker.hpp"

namespace larkspen {

// Printing the page, as built-in operations:
//
//   print.dialog {links?}                 -> {"printed": bool}
//   print.pdf {defaultName, near?, links?: [{uri, text, at}]}
//       -> {"path", "success": true}, or {"success": false} when cancelled
//
// A PDF printed from the dialog ("Print to File") gets its links live too.
// The PDF of print.pdf is printed into a private scratch file, then written over the
// chosen file in one replacement, so the chosen file is never seen half
// written and a failure leaves what was there before.
class PrintCommands {
 public:
  // `scratch_folder`: a private folder of the program's own.
  PrintCommands(DialogService& dialogs, SerialWorker& io, PagePrinter& printer, std::string scratch_folder,
                std::shared_ptr<DialogFolders> folders = nullptr);

  static bool knows(std::string_view operation);
  void handle(std::string_view operation, nlohmann::json args, Reply reply);

  // Bounds on what a page may send; a note with more links prints the
  // first ones live.
  static constexpr size_t kMostLinks = 10000;

 private:
  void print_dialog(nlohmann::json& args, Reply reply);
  void print_pdf(nlohmann::json& args, Reply reply);
  void write_pdf(std::string target, std::shared_ptr<std::vector<PdfLink>> links, SharedReply reply);

  DialogService& dialogs_;
  SerialWorker& io_;
  PagePrinter& printer_;
  std::string scratch_folder_;
  std::shared_ptr<DialogFolders> folders_;
  bool busy_ = false;
};

}  // namespace larkspen
