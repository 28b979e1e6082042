#include "command_handler.hpp"

#include <array>
#include <memory>

#include "command_args.hpp"
#include "file_io.hpp"
#include "open_answer.hpp"
#include "path_check.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr std::array<std::string_view, 5> kCommands = {"get_cli_args", "read_file_content", "save_file_overwrite",
                                                       "show_save_dialog", "show_open_dialog"};
constexpr const char* kInvalidPath = "Invalid file path";
constexpr const char* kTextNotUtf8 = "invalid request: the text to write is not UTF-8";

const FileFilter kNoteFilter{"Larkspen File", {"lkp"}};
const FileFilter kOpenFilter{"Larkspen File", {"lkp", "json", "txt"}};

nlohmann::json success(bool value) { return {{"success", value}}; }

// The page reads the size and the path back from the message to ask the
// user, and opens the path again with `force` if they agree.
std::string too_large_error(uint64_t size, const std::string& path) {
  return std::string(CommandHandler::kTooLarge) + ": " + std::to_string(size) + " " + path;
}

// Writes `content` and records it as what the file now holds. With
// `only_if_unchanged`, a file that differs from what this process last read
// or wrote there is left alone.
Answer write_file(KnownFiles& known, const std::string& path, const std::string& content, bool only_if_unchanged,
                  nlohmann::json answer) {
  // Strings from the body road arrive as bytes; the message road's JSON
  // reader has already refused ill-formed text.
  if (!is_valid_utf8(content)) return Answer::error(kTextNotUtf8);
  if (only_if_unchanged && !known.unchanged(path)) return Answer::error(KnownFiles::kChangedOnDisk);
  const FileWrite written = save_file(path, content);
  if (!written.ok()) {
    if (written.old_content_lost) known.forget(path);
    return Answer::error(written.error);
  }
  known.remember(path, content);
  return Answer::ok(std::move(answer));
}

}  // namespace

CommandHandler::CommandHandler(std::vector<std::string> process_arguments, DialogService& dialogs, SerialWorker& io,
                               std::string product_name)
    : note_argument_(note_file_argument(process_arguments)),
      dialogs_(dialogs),
      io_(io),
      product_name_(std::move(product_name)) {}

bool CommandHandler::knows(std::string_view name) {
  for (auto command : kCommands)
    if (command == name) return true;
  return false;
}

void CommandHandler::handle(std::string_view name, nlohmann::json args, Reply reply) {
  if (name == "get_cli_args") return get_cli_args(std::move(reply));
  if (name == "read_file_content") return read_file_content(args, std::move(reply));
  if (name == "save_file_overwrite") return save_file_overwrite(args, std::move(reply));
  if (name == "show_save_dialog") return show_save_dialog(args, std::move(reply));
  if (name == "show_open_dialog") return show_open_dialog(std::move(reply));
  reply.reject("command " + std::string(name) + " not found");
}

void CommandHandler::get_cli_args(Reply reply) {
  // The page only hears of a file it can open; the user hears, once, of the
  // one that was passed over.
  if (note_argument_.refused && !told_of_refused_argument_) {
    told_of_refused_argument_ = true;
    dialogs_.show_message(product_name_, "「" + *note_argument_.refused + "」を開けません。" + kPathNotUtf8);
  }
  const auto& path = note_argument_.path;
  reply.resolve(path ? nlohmann::json(*path) : nlohmann::json(nullptr));
}

void CommandHandler::read_file_content(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("read_file_content", args, {"path"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  const auto force = decode_optional_bool("read_file_content", args, "force");
  if (!force.ok()) return reply.reject(force.error);
  if (auto refusal = path_refusal(decoded.values[0])) return reply.reject(*refusal);
  io_.run(
      [known = known_, path = std::move(decoded.values[0]), at_most = force.value ? UINT64_MAX : ask_above_] {
        FileRead read = read_text_file(path, at_most);
        if (read.too_large) return Answer::error(too_large_error(*read.too_large, path));
        if (!read.ok()) return Answer::error(read.error);
        known->remember(path, read.bytes);
        return Answer::ok(std::move(read.bytes));
      },
      share(std::move(reply)));
}

void CommandHandler::save_file_overwrite(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("save_file_overwrite", args, {"path", "data"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  const auto force = decode_optional_bool("save_file_overwrite", args, "force");
  if (!force.ok()) return reply.reject(force.error);
  if (auto refusal = path_refusal(decoded.values[0])) return reply.reject(*refusal);
  io_.run([known = known_, path = std::move(decoded.values[0]), data = std::move(decoded.values[1]),
           check = !force.value] { return write_file(*known, path, data, check, success(true)); },
          share(std::move(reply)));
}

void CommandHandler::show_save_dialog(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("show_save_dialog", args, {"defaultName", "data"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  auto text = decode_optional_string("show_save_dialog", args, "text");
  if (!text.ok()) return reply.reject(text.error);
  FileDialogRequest request{FileDialogRequest::Kind::save, std::move(decoded.values[0]), {kNoteFilter}, "lkp"};
  auto data = std::make_shared<std::string>(std::move(decoded.values[1]));
  auto plain = text.value ? std::make_shared<std::string>(std::move(*text.value)) : nullptr;
  auto on_choice = [&io = io_, known = known_, data, plain, reply = share(std::move(reply))](DialogChoice choice) {
    if (choice.kind == DialogChoice::Kind::cancelled) return reply->resolve(success(false));
    if (choice.kind == DialogChoice::Kind::not_local) return reply->reject(kInvalidPath);
    if (auto refusal = path_refusal(choice.path)) return reply->reject(*refusal);
    auto job = [known, data, plain, path = std::move(choice.path)] {
      // A name ending in .txt asks for a text file from the first write.
      const bool as_text = plain && ends_with_any_case(file_name_of(path), ".txt");
      // The user chose this file and agreed to replace it: no check.
      return write_file(*known, path, as_text ? *plain : *data, false, {{"path", path}, {"success", true}});
    };
    io.run(std::move(job), reply);
  };
  dialogs_.choose_file(std::move(request), std::move(on_choice));
}

void CommandHandler::show_open_dialog(Reply reply) {
  FileDialogRequest request{FileDialogRequest::Kind::open, {}, {kOpenFilter}, "lkp"};
  auto on_choice = [&io = io_, known = known_, at_most = ask_above_,
                    reply = share(std::move(reply))](DialogChoice choice) {
    if (choice.kind == DialogChoice::Kind::cancelled) return reply->resolve(success(false));
    if (choice.kind == DialogChoice::Kind::not_local) return reply->reject(kInvalidPath);
    if (auto refusal = path_refusal(choice.path)) return reply->reject(*refusal);
    auto job = [known, at_most, chosen = std::move(choice.path)] {
      const std::string path = with_default_extension(chosen, "lkp");
      FileRead read = read_text_file(path, at_most);
      if (read.too_large) return Answer::error(too_large_error(*read.too_large, path));
      if (!read.ok()) return Answer::error(read.error);
      known->remember(path, read.bytes);
      return open_file_answer(path, std::move(read.bytes));
    };
    io.run(std::move(job), reply);
  };
  dialogs_.choose_file(std::move(request), std::move(on_choice));
}

}  // namespace larkspen
