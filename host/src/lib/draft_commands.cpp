/*
 * Decodes the page's draft commands and runs them against the DraftStore on the file worker.
 * handle() finds the command's row in kCommands, and the handler it calls rejects malformed
 * arguments at once, on the calling thread. What passes is queued with the shared Reply. Each
 * queued task holds its own shared pointer to the store, so it does not need this object to exist
 * when it runs.
 */
#include "draft_commands.hpp"

#include "command_args.hpp"
#include "protocol_names.hpp"

namespace larkspen {

namespace command = protocol::command;

namespace {

// The doubled braces make an object; a single pair would give the array ["success", true].
nlohmann::json success() { return {{"success", true}}; }

Answer outcome(std::optional<Failure> failure) {
  return failure ? Answer::error(std::move(*failure)) : Answer::ok(success());
}

}  // namespace

// knows() and handle() both search this table, so a row added here is recognised and dispatched
// together.
const DraftCommands::Command DraftCommands::kCommands[] = {
    {command::store_draft, &DraftCommands::store_draft},
    {command::discard_draft, &DraftCommands::discard_draft},
    {command::recover_drafts, &DraftCommands::recover_drafts},
};

DraftCommands::DraftCommands(SerialWorker& io, std::shared_ptr<DraftStore> store) : io_(io), store_(std::move(store)) {}

bool DraftCommands::knows(std::string_view name) {
  for (const auto& known : kCommands)
    if (known.name == name) return true;
  return false;
}

void DraftCommands::handle(std::string_view name, nlohmann::json args, Reply reply) {
  // The reply is moved only in the branch that returns, so it is still whole for the rejection
  // below.
  for (const auto& known : kCommands)
    if (known.name == name) return (this->*known.run)(args, std::move(reply));
  reply.reject(protocol::error::unknown_command, "command " + std::string(name) + " not found");
}

void DraftCommands::store_draft(nlohmann::json& args, Reply reply) {
  constexpr std::string_view kName = command::store_draft;
  auto decoded = decode_string_args(kName, args, {"tab", "title", "body", "kind"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  auto path = decode_optional_string(kName, args, "path");
  if (!path.ok()) return reply.reject(path.failure());
  auto ending = decode_optional_string(kName, args, "lineEnding");
  if (!ending.ok()) return reply.reject(ending.failure());
  // The values stand in the order of the names asked for, so index 3 is the kind. An absent
  // lineEnding becomes empty, which draft_fault accepts for a note and refuses for a text file.
  Draft draft{.tab = std::move(decoded.values[0]),
              .title = std::move(decoded.values[1]),
              .body = std::move(decoded.values[2]),
              .path = std::move(path.value),
              .kind = std::move(decoded.values[3]),
              .line_ending = ending.value.value_or(""),
              .time = {}};
  // Refused before it is queued: the page hears at once what it got wrong.
  if (auto fault = draft_fault(draft)) return reply.reject(invalid_args(invalid_args_message(kName, "draft", *fault)));
  // Copies of writes are the host's own: a tab's draft never takes their kind.
  if (draft.kind == "write")
    return reply.reject(invalid_args(invalid_args_message(kName, "kind", "expected \"note\" or \"text\"")));
  // In this non-mutable lambda a draft captured by value would be const, and std::move would copy
  // its body. Behind a pointer it is moved out, so the task can run only once.
  io_.run([store = store_,
           draft = std::make_shared<Draft>(std::move(draft))] { return outcome(store->store(std::move(*draft))); },
          share(std::move(reply)));
}

void DraftCommands::discard_draft(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args(command::discard_draft, args, {"tab"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  // The form of the tab id is checked by discard() on the worker. A tab without a draft still
  // answers success.
  io_.run([store = store_, tab = std::move(decoded.values[0])] { return outcome(store->discard(tab)); },
          share(std::move(reply)));
}

void DraftCommands::recover_drafts(nlohmann::json& args, Reply reply) {
  constexpr std::string_view kName = command::recover_drafts;
  auto decoded = decode_string_args(kName, args, {"action"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  const std::string& action = decoded.values[0];
  if (action == "take") {
    io_.run([store = store_] { return Answer::ok(old_drafts_answer(store->take_old())); }, share(std::move(reply)));
  } else if (action == "remove") {
    // Removes only what an earlier "take" read and still holds; without one the count is 0.
    io_.run(
        [store = store_] {
          return Answer::ok({{"removed", store->remove_old()}, {"success", true}});
        },
        share(std::move(reply)));
  } else {
    reply.reject(invalid_args(invalid_args_message(kName, "action", "expected \"take\" or \"remove\"")));
  }
}

nlohmann::json old_drafts_answer(OldDrafts found) {
  nlohmann::json drafts = nlohmann::json::array();
  for (auto& draft : found.drafts) {
    // An empty line ending or an absent path goes out as null, as in the draft file's header.
    drafts.push_back({
        {"body", std::move(draft.body)},
        {"kind", std::move(draft.kind)},
        {"lineEnding", draft.line_ending.empty() ? nlohmann::json(nullptr) : nlohmann::json(draft.line_ending)},
        {"path", draft.path ? nlohmann::json(std::move(*draft.path)) : nlohmann::json(nullptr)},
        {"tab", std::move(draft.tab)},
        {"time", std::move(draft.time)},
        {"title", std::move(draft.title)},
    });
  }
  nlohmann::json damaged = nlohmann::json::array();
  for (auto& item : found.damaged) damaged.push_back({{"path", std::move(item.kept)}, {"reason", item.reason}});
  return {{"damaged", std::move(damaged)}, {"drafts", std::move(drafts)}};
}

}  // namespace larkspen
