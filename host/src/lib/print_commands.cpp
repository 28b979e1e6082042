#include "print_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "command_args.hpp"
#include "file_io.hpp"
#include "os_error.hpp"
#include "path_check.hpp"
#include "protocol_names.hpp"

namespace larkspen {

namespace error = protocol::error;
namespace builtin = protocol::builtin;

namespace {

const FileFilter kPdfFilter{"PDF ファイル", {"pdf"}};
// A link's text is a few words; a page that sends more has a fault.
constexpr size_t kLinkCharacters = 10000;
constexpr const char* kNotLocal = "この場所には書き出せません";
// The file is there, as the engine printed it, but its links do not work.
const std::string kLinksNotAdded = "PDF は書き出しましたが、リンクを付けられませんでした: ";


// The links the page named; what is not a link is passed over, a note's
// printing being worth more than one of its links.
std::vector<PdfLink> read_links(const nlohmann::json& args) {
  std::vector<PdfLink> links;
  const auto found = args.find("links");
  if (found == args.end() || !found->is_array()) return links;
  for (const auto& link : *found) {
    if (links.size() == PrintCommands::kMostLinks) break;
    if (!link.is_object()) continue;
    const auto uri = link.find("uri");
    const auto text = link.find("text");
    const auto at = link.find("at");
    if (uri == link.end() || text == link.end() || at == link.end() || !uri->is_string() || !text->is_string() ||
        !at->is_number_integer() || at->get<int64_t>() < 0)
      continue;
    auto& uri_text = uri->get_ref<const std::string&>();
    auto& link_text = text->get_ref<const std::string&>();
    if (uri_text.empty() || uri_text.size() > kLinkCharacters || link_text.size() > kLinkCharacters) continue;
    links.push_back({uri_text, link_text, static_cast<size_t>(at->get<int64_t>())});
  }
  return links;
}

// A file of the program's own for the engine to print into; empty, with
// errno set, when the folder takes none.
std::string make_scratch_file(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  std::string name = folder + "/print-XXXXXX.pdf";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

}  // namespace

PrintCommands::PrintCommands(DialogService& dialogs, SerialWorker& io, PagePrinter& printer,
                             std::string scratch_folder, std::shared_ptr<DialogFolders> folders)
    : dialogs_(dialogs),
      io_(io),
      printer_(printer),
      scratch_folder_(std::move(scratch_folder)),
      folders_(std::move(folders)) {}

bool PrintCommands::knows(std::string_view operation) {
  return operation == builtin::print_dialog || operation == builtin::print_pdf;
}

void PrintCommands::handle(std::string_view operation, nlohmann::json args, Reply reply) {
  // The page lays the note out for printing until it is answered: a second
  // print would find the first one's layout undone under it.
  if (busy_) return reply.reject(error::refused, "印刷中です");
  if (operation == builtin::print_dialog) return print_dialog(args, std::move(reply));
  if (operation == builtin::print_pdf) return print_pdf(args, std::move(reply));
  reply.reject(error::unknown_command, "Command " + std::string(operation) + " is not available in this host");
}

void PrintCommands::print_dialog(nlohmann::json& args, Reply reply) {
  auto links = std::make_shared<std::vector<PdfLink>>(read_links(args));
  busy_ = true;
  printer_.print_with_dialog([this, links, reply = share(std::move(reply))](PagePrinter::DialogOutcome outcome) {
    auto end = [this, reply](Answer answer) {
      busy_ = false;
      reply->answer(std::move(answer));
    };
    if (outcome.error) return end(Answer::error(error::failed, *outcome.error));
    // "Print to File" wrote a PDF without live links: they are added as
    // for an export, the file replaced whole.
    if (outcome.pdf_file.empty() || links->empty()) return end(Answer::ok({{"printed", outcome.printed}}));
    auto job = [&printer = printer_, links, path = std::move(outcome.pdf_file)]() -> Answer {
      PdfBytes pdf = printer.with_links(path, *links);
      if (pdf.error) return Answer::error(error::failed, kLinksNotAdded + *pdf.error);
      const FileWrite written = save_file(path, pdf.bytes);
      if (written.failure) {
        Failure failure = *written.failure;
        failure.message = kLinksNotAdded + failure.message;
        return Answer::error(std::move(failure));
      }
      return Answer::ok({{"printed", true}});
    };
    io_.run(std::move(job), share(Reply(end)));
  });
}

void PrintCommands::print_pdf(nlohmann::json& args, Reply reply) {
  const auto name = builtin::print_pdf;
  auto decoded = decode_string_args(name, args, {"defaultName"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  auto near = decode_optional_string(name, args, "near");
  if (!near.ok()) return reply.reject(near.failure());
  if (args.contains("links") && !args["links"].is_array() && !args["links"].is_null())
    return reply.reject(invalid_args(invalid_args_message(name, "links", "expected an array")));
  auto links = std::make_shared<std::vector<PdfLink>>(read_links(args));

  FileDialogRequest request{FileDialogRequest::Kind::save, std::move(decoded.values[0]), {kPdfFilter}, "pdf",
                            folders_ ? folders_->start_for(near.value.value_or("")) : std::string()};
  busy_ = true;
  // A dialog that could not be shown drops its callback unanswered: the
  // printer is free again all the same.
  struct Unanswered {
    explicit Unanswered(bool& flag) : busy(flag) {}
    Unanswered(const Unanswered&) = delete;
    Unanswered& operator=(const Unanswered&) = delete;
    bool& busy;
    bool answered = false;
    ~Unanswered() {
      if (!answered) busy = false;
    }
  };
  auto watch = std::make_shared<Unanswered>(busy_);
  dialogs_.choose_file(std::move(request), [this, links, watch, reply = share(std::move(reply))](DialogChoice choice) {
    watch->answered = true;
    if (choice.kind == DialogChoice::Kind::cancelled) {
      busy_ = false;
      return reply->resolve({{"success", false}});
    }
    auto refusal = choice.kind == DialogChoice::Kind::not_local
                       ? std::optional<Failure>(Failure{error::invalid_path, kNotLocal, nullptr})
                       : path_refusal(choice.path);
    if (refusal) {
      busy_ = false;
      return reply->reject(std::move(*refusal));
    }
    write_pdf(std::move(choice.path), links, reply);
  });
}

void PrintCommands::write_pdf(std::string target, std::shared_ptr<std::vector<PdfLink>> links, SharedReply reply) {
  auto scratch = std::make_shared<std::string>();
  // Every road out of here passes through `end`, which frees the printer.
  auto end = [this, reply](Answer answer) {
    busy_ = false;
    reply->answer(std::move(answer));
  };
  auto printed = [this, end, scratch, links, target](std::optional<std::string> why) {
    // The job holds no `this`: at shutdown it may outlive the commands.
    auto job = [&printer = printer_, folders = folders_, scratch, links, target, why]() -> Answer {
      auto remove_scratch = [&] { ::unlink(scratch->c_str()); };
      if (why) {
        remove_scratch();
        return Answer::error(error::failed, *why);
      }
      PdfBytes pdf = printer.with_links(*scratch, *links);
      remove_scratch();
      if (pdf.error) return Answer::error(error::failed, *pdf.error);
      if (folders) folders->chosen(target);
      const FileWrite written = save_file(target, pdf.bytes);
      if (written.failure) return Answer::error(*written.failure);
      return Answer::ok({{"path", target}, {"success", true}});
    };
    io_.run(std::move(job), share(Reply(end)));
  };
  auto made = [this, end, scratch, printed](Answer answer) {
    if (!answer.success) return end(std::move(answer));
    *scratch = answer.value.get<std::string>();
    printer_.print_to_pdf(*scratch, printed);
  };
  io_.run(
      [folder = scratch_folder_]() -> Answer {
        std::string path = make_scratch_file(folder);
        if (path.empty()) return Answer::error(system_failure(errno));
        return Answer::ok(path);
      },
      share(Reply(made)));
}

}  // namespace larkspen
