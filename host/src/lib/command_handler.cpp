#include "command_handler.hpp"

#include <algorithm>
#include <memory>

#include "command_args.hpp"
#include "file_io.hpp"
#include "open_answer.hpp"
#include "path_check.hpp"
#include "protocol_names.hpp"
#include "text_encoding.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace command = protocol::command;
namespace error = protocol::error;

namespace {

constexpr const char* kInvalidPath = "Invalid file path";
constexpr const char* kTextNotUtf8 = "invalid request: the text to write is not UTF-8";

const FileFilter kNoteFilter{"Larkspen ファイル", {"lkp"}};
const FileFilter kOpenFilter{"Larkspen ファイル", {"lkp", "json", "txt"}};
const FileFilter kAllFiles{"すべてのファイル", {}};

nlohmann::json success(bool value) { return {{"success", value}}; }

// How a text is written: UTF-8 as it is, or in a text file's own encoding
// with the forms it was read with.
struct TextForm {
  TextEncoding encoding = TextEncoding::utf8;
  std::string byte_forms;
};

// A copy kept before a file is written in place holds the text the page
// gave, whatever encoding the file is in: it comes back as a draft, which
// the page reads as text.
class CopiesOfText final : public InPlaceCopies {
 public:
  CopiesOfText(InPlaceCopies& copies, std::string_view text) : copies_(copies), text_(text) {}
  std::optional<Failure> keep(const std::string& path, std::string_view) override { return copies_.keep(path, text_); }
  void drop(const std::string& path) override { copies_.drop(path); }

 private:
  InPlaceCopies& copies_;
  std::string_view text_;
};

// An encoding the page named, if it named one the host knows.
struct EncodingArg {
  std::optional<TextEncoding> value;
  std::optional<Failure> failure;
};
EncodingArg decode_encoding(std::string_view command, nlohmann::json& args) {
  auto name = decode_optional_string(command, args, "encoding");
  if (!name.ok()) return {std::nullopt, name.failure()};
  if (!name.value) return {};
  auto encoding = encoding_named(*name.value);
  if (!encoding) return {std::nullopt, invalid_args(invalid_args_message(command, "encoding", "no such encoding"))};
  return {encoding, std::nullopt};
}

// Writes `content` and records it as what the file now holds; `answer`
// gains the identity of the file written. With `only_if_unchanged`, a file
// that differs from what this process last read or wrote there is left
// alone.
Answer write_file(KnownFiles& known, InPlaceCopies* copies, const std::string& path, const std::string& content,
                  bool only_if_unchanged, nlohmann::json answer, const TextForm& form = {}) {
  // Strings from the body road arrive as bytes; the message road's JSON
  // reader has already refused ill-formed text.
  if (!is_valid_utf8(content)) return Answer::error(error::invalid_args, kTextNotUtf8);
  // Nothing is written that the encoding cannot hold: the page asks the
  // user what to do, rather than a character being lost.
  EncodedText encoded = encode_text(content, form.encoding, form.byte_forms);
  if (encoded.unencodable) {
    const auto encoding = name_of(form.encoding);
    return Answer::error(error::unencodable,
                         std::string(encoding) + " cannot hold the character \"" + *encoded.unencodable + "\"",
                         {{"character", *encoded.unencodable}, {"encoding", encoding}});
  }
  if (only_if_unchanged) {
    switch (known.state(path)) {
      case KnownFiles::State::unchanged:
        break;
      case KnownFiles::State::changed:
        return Answer::error(error::changed_on_disk, KnownFiles::kChangedOnDisk);
      case KnownFiles::State::gone:
        return Answer::error(error::not_found, KnownFiles::kGoneFromDisk, {{"path", path}});
    }
  }
  std::optional<CopiesOfText> text_copies;
  if (copies) text_copies.emplace(*copies, content);
  FileWrite written = save_file(path, encoded.bytes, text_copies ? &*text_copies : nullptr);
  if (!written.ok()) {
    if (written.old_content_lost) known.forget(path);
    return Answer::error(std::move(*written.failure));
  }
  known.remember(path, encoded.bytes);
  answer["identity"] = std::move(written.identity);
  return Answer::ok(std::move(answer));
}

// Reads a file to open it, the same on every road: the ask-first limit
// (`at_most`), the encoding (`wanted`, or found), and the record of what
// the file held.
Answer open_file_job(KnownFiles& known, const std::string& path, uint64_t at_most,
                     std::optional<TextEncoding> wanted = std::nullopt) {
  FileRead read = read_file_bytes(path, at_most);
  if (!read.ok()) return Answer::error(std::move(*read.failure));
  known.remember(path, read.bytes);
  return open_file_answer(path, std::move(read.bytes), read.identity, wanted);
}

}  // namespace

const CommandHandler::Command CommandHandler::kCommands[] = {
    {command::get_cli_args, &CommandHandler::get_cli_args},
    {command::read_file_content, &CommandHandler::read_file_content},
    {command::save_file_overwrite, &CommandHandler::save_file_overwrite},
    {command::show_save_dialog, &CommandHandler::show_save_dialog},
    {command::show_open_dialog, &CommandHandler::show_open_dialog},
    {command::open_file, &CommandHandler::open_file},
};

CommandHandler::CommandHandler(std::vector<std::string> process_arguments, DialogService& dialogs, SerialWorker& io,
                               std::string product_name)
    : note_argument_(note_file_argument(process_arguments)),
      dialogs_(dialogs),
      io_(io),
      product_name_(std::move(product_name)) {}

bool CommandHandler::knows(std::string_view name) {
  for (const auto& known : kCommands)
    if (known.name == name) return true;
  return false;
}

void CommandHandler::handle(std::string_view name, nlohmann::json args, Reply reply) {
  for (const auto& known : kCommands)
    if (known.name == name) return (this->*known.run)(args, std::move(reply));
  reply.reject(error::unknown_command, "command " + std::string(name) + " not found");
}

void CommandHandler::get_cli_args(nlohmann::json&, Reply reply) {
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
  auto decoded = decode_string_args(command::read_file_content, args, {"path"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  const auto force = decode_optional_bool(command::read_file_content, args, "force");
  if (!force.ok()) return reply.reject(force.failure());
  if (auto refusal = path_refusal(decoded.values[0])) return reply.reject(std::move(*refusal));
  io_.run(
      [known = known_, path = std::move(decoded.values[0]), at_most = force.value ? UINT64_MAX : ask_above_] {
        FileRead read = read_text_file(path, at_most);
        if (!read.ok()) return Answer::error(std::move(*read.failure));
        known->remember(path, read.bytes);
        return Answer::ok(std::move(read.bytes));
      },
      share(std::move(reply)));
}

void CommandHandler::save_file_overwrite(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args(command::save_file_overwrite, args, {"path", "data"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  const auto force = decode_optional_bool(command::save_file_overwrite, args, "force");
  if (!force.ok()) return reply.reject(force.failure());
  const auto encoding = decode_encoding(command::save_file_overwrite, args);
  if (encoding.failure) return reply.reject(*encoding.failure);
  auto forms = decode_optional_string(command::save_file_overwrite, args, "byteForms");
  if (!forms.ok()) return reply.reject(forms.failure());
  if (auto refusal = path_refusal(decoded.values[0])) return reply.reject(std::move(*refusal));
  TextForm form{encoding.value.value_or(TextEncoding::utf8), std::move(forms.value).value_or("")};
  io_.run([known = known_, copies = copies_, path = std::move(decoded.values[0]), data = std::move(decoded.values[1]),
           check = !force.value, form = std::move(form)] {
    return write_file(*known, copies.get(), path, data, check, success(true), form);
  },
          share(std::move(reply)));
}

void CommandHandler::open_file(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args(command::open_file, args, {"path"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  const auto force = decode_optional_bool(command::open_file, args, "force");
  if (!force.ok()) return reply.reject(force.failure());
  const auto encoding = decode_encoding(command::open_file, args);
  if (encoding.failure) return reply.reject(*encoding.failure);
  if (auto refusal = path_refusal(decoded.values[0])) return reply.reject(std::move(*refusal));
  io_.run([known = known_, path = std::move(decoded.values[0]), at_most = force.value ? UINT64_MAX : ask_above_,
           wanted = encoding.value] { return open_file_job(*known, path, at_most, wanted); },
          share(std::move(reply)));
}

void CommandHandler::show_save_dialog(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args(command::show_save_dialog, args, {"defaultName", "data"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  auto text = decode_optional_string(command::show_save_dialog, args, "text");
  if (!text.ok()) return reply.reject(text.failure());
  auto open = decode_optional_strings(command::show_save_dialog, args, "openIdentities");
  if (!open.ok()) return reply.reject(open.failure());
  auto near = decode_optional_string(command::show_save_dialog, args, "near");
  if (!near.ok()) return reply.reject(near.failure());
  FileDialogRequest request{FileDialogRequest::Kind::save, std::move(decoded.values[0]), {kNoteFilter}, "lkp",
                            start_folder(near.value)};
  auto data = std::make_shared<std::string>(std::move(decoded.values[1]));
  auto plain = text.value ? std::make_shared<std::string>(std::move(*text.value)) : nullptr;
  auto open_in_tabs = std::make_shared<std::vector<std::string>>(std::move(open.values));
  auto on_choice = [&io = io_, known = known_, copies = copies_, folders = folders_, data, plain, open_in_tabs,
                    reply = share(std::move(reply))](DialogChoice choice) {
    if (choice.kind == DialogChoice::Kind::cancelled) return reply->resolve(success(false));
    if (choice.kind == DialogChoice::Kind::not_local) return reply->reject(error::invalid_path, kInvalidPath);
    if (auto refusal = path_refusal(choice.path)) return reply->reject(std::move(*refusal));
    auto job = [known, copies, folders, data, plain, open_in_tabs, path = std::move(choice.path)] {
      if (folders) folders->chosen(path);
      // Another tab shows this file, perhaps under another name: replacing
      // it here would leave that tab holding what is no longer on disk. The
      // page asks the user, and writes with save_file_overwrite if they agree.
      const auto identity = identity_of(path);
      if (identity && std::find(open_in_tabs->begin(), open_in_tabs->end(), *identity) != open_in_tabs->end())
        return Answer::ok({{"identity", *identity}, {"openInTab", true}, {"path", path}, {"success", false}});
      // A name ending in .txt asks for a text file from the first write.
      const bool as_text = plain && ends_with_any_case(file_name_of(path), ".txt");
      // The user chose this file and agreed to replace it: no check.
      return write_file(*known, copies.get(), path, as_text ? *plain : *data, false,
                        {{"path", path}, {"success", true}});
    };
    io.run(std::move(job), reply);
  };
  dialogs_.choose_file(std::move(request), std::move(on_choice));
}

void CommandHandler::show_open_dialog(nlohmann::json& args, Reply reply) {
  auto near = decode_optional_string(command::show_open_dialog, args, "near");
  if (!near.ok()) return reply.reject(near.failure());
  FileDialogRequest request{FileDialogRequest::Kind::open, {}, {kOpenFilter, kAllFiles}, "lkp", start_folder(near.value)};
  auto on_choice = [&io = io_, known = known_, folders = folders_, at_most = ask_above_,
                    reply = share(std::move(reply))](DialogChoice choice) {
    if (choice.kind == DialogChoice::Kind::cancelled) return reply->resolve(success(false));
    if (choice.kind == DialogChoice::Kind::not_local) return reply->reject(error::invalid_path, kInvalidPath);
    if (auto refusal = path_refusal(choice.path)) return reply->reject(std::move(*refusal));
    auto job = [known, folders, at_most, chosen = std::move(choice.path)] {
      if (folders) folders->chosen(chosen);
      return open_file_job(*known, with_default_extension(chosen, "lkp"), at_most);
    };
    io.run(std::move(job), reply);
  };
  dialogs_.choose_file(std::move(request), std::move(on_choice));
}

std::string CommandHandler::start_folder(const std::optional<std::string>& near) const {
  return folders_ ? folders_->start_for(near.value_or(std::string())) : std::string();
}

}  // namespace larkspen
