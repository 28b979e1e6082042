#include "command_handler.hpp"

#include <array>
#include <memory>

#include "cli_args.hpp"
#include "command_args.hpp"
#include "file_io.hpp"
#include "open_answer.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr std::array<std::string_view, 5> kCommands = {"get_cli_args", "read_file_content", "save_file_overwrite",
                                                       "show_save_dialog", "show_open_dialog"};
constexpr const char* kInvalidPath = "Invalid file path";

const FileFilter kNoteFilter{"Larkspen File", {"lkp"}};
const FileFilter kOpenFilter{"Larkspen File", {"lkp", "json", "txt"}};

nlohmann::json success(bool value) { return {{"success", value}}; }

}  // namespace

CommandHandler::CommandHandler(std::vector<std::string> process_arguments, DialogService& dialogs, SerialWorker& io)
    : arguments_(std::move(process_arguments)), dialogs_(dialogs), io_(io) {}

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

void CommandHandler::get_cli_args(Reply reply) const {
  const auto file = note_file_argument(arguments_);
  reply.resolve(file ? nlohmann::json(*file) : nlohmann::json(nullptr));
}

void CommandHandler::read_file_content(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("read_file_content", args, {"path"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  io_.run(
      [path = std::move(decoded.values[0])] {
        FileRead read = read_text_file(path);
        return read.ok() ? Answer::ok(std::move(read.bytes)) : Answer::error(read.error);
      },
      share(std::move(reply)));
}

void CommandHandler::save_file_overwrite(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("save_file_overwrite", args, {"path", "data"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  io_.run(
      [path = std::move(decoded.values[0]), data = std::move(decoded.values[1])] {
        const std::string error = write_file_atomically(path, data);
        return error.empty() ? Answer::ok(success(true)) : Answer::error(error);
      },
      share(std::move(reply)));
}

void CommandHandler::show_save_dialog(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("show_save_dialog", args, {"defaultName", "data"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  FileDialogRequest request{FileDialogRequest::Kind::save, std::move(decoded.values[0]), {kNoteFilter}, "lkp"};
  auto data = std::make_shared<std::string>(std::move(decoded.values[1]));
  dialogs_.choose_file(std::move(request), [&io = io_, data, reply = share(std::move(reply))](DialogChoice choice) {
    if (choice.kind == DialogChoice::Kind::cancelled) return reply->resolve(success(false));
    if (choice.kind == DialogChoice::Kind::not_local) return reply->reject(kInvalidPath);
    io.run(
        [path = std::move(choice.path), data] {
          const std::string error = write_file_atomically(path, *data);
          if (!error.empty()) return Answer::error(error);
          return Answer::ok({{"path", to_utf8_lossy(path)}, {"success", true}});
        },
        reply);
  });
}

void CommandHandler::show_open_dialog(Reply reply) {
  FileDialogRequest request{FileDialogRequest::Kind::open, {}, {kOpenFilter}, "lkp"};
  dialogs_.choose_file(std::move(request), [&io = io_, reply = share(std::move(reply))](DialogChoice choice) {
    if (choice.kind == DialogChoice::Kind::cancelled) return reply->resolve(success(false));
    if (choice.kind == DialogChoice::Kind::not_local) return reply->reject(kInvalidPath);
    io.run([path = std::move(choice.path)] { return open_file_answer(path); }, reply);
  });
}

}  // namespace larkspen
