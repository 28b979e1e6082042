#include "draft_commands.hpp"

#include "command_args.hpp"

namespace larkspen {

namespace {

nlohmann::json success() { return {{"success", true}}; }

Answer outcome(const std::optional<std::string>& error) {
  return error ? Answer::error(*error) : Answer::ok(success());
}

std::string refusal(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

}  // namespace

DraftCommands::DraftCommands(SerialWorker& io, std::shared_ptr<DraftStore> store) : io_(io), store_(std::move(store)) {}

bool DraftCommands::knows(std::string_view name) {
  return name == "store_draft" || name == "discard_draft" || name == "recover_drafts";
}

void DraftCommands::handle(std::string_view name, nlohmann::json args, Reply reply) {
  if (name == "store_draft") return store_draft(args, std::move(reply));
  if (name == "discard_draft") return discard_draft(args, std::move(reply));
  if (name == "recover_drafts") return recover_drafts(args, std::move(reply));
  reply.reject("command " + std::string(name) + " not found");
}

void DraftCommands::store_draft(nlohmann::json& args, Reply reply) {
  constexpr std::string_view kName = "store_draft";
  auto decoded = decode_string_args(kName, args, {"tab", "title", "body", "kind"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  auto path = decode_optional_string(kName, args, "path");
  if (!path.ok()) return reply.reject(path.error);
  auto ending = decode_optional_string(kName, args, "lineEnding");
  if (!ending.ok()) return reply.reject(ending.error);
  Draft draft{.tab = std::move(decoded.values[0]),
              .title = std::move(decoded.values[1]),
              .body = std::move(decoded.values[2]),
              .path = std::move(path.value),
              .kind = std::move(decoded.values[3]),
              .line_ending = ending.value.value_or(""),
              .time = {}};
  // Refused before it is queued: the page hears at once what it got wrong.
  if (auto fault = draft_fault(draft)) return reply.reject(refusal(kName, "draft", *fault));
  io_.run([store = store_,
           draft = std::make_shared<Draft>(std::move(draft))] { return outcome(store->store(std::move(*draft))); },
          share(std::move(reply)));
}

void DraftCommands::discard_draft(nlohmann::json& args, Reply reply) {
  auto decoded = decode_string_args("discard_draft", args, {"tab"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  io_.run([store = store_, tab = std::move(decoded.values[0])] { return outcome(store->discard(tab)); },
          share(std::move(reply)));
}

void DraftCommands::recover_drafts(nlohmann::json& args, Reply reply) {
  constexpr std::string_view kName = "recover_drafts";
  auto decoded = decode_string_args(kName, args, {"action"});
  if (!decoded.ok()) return reply.reject(decoded.error);
  const std::string& action = decoded.values[0];
  if (action == "take") {
    io_.run([store = store_] { return Answer::ok(old_drafts_answer(store->take_old())); }, share(std::move(reply)));
  } else if (action == "remove") {
    io_.run(
        [store = store_] {
          return Answer::ok({{"removed", store->remove_old()}, {"success", true}});
        },
        share(std::move(reply)));
  } else {
    reply.reject(refusal(kName, "action", "expected \"take\" or \"remove\""));
  }
}

nlohmann::json old_drafts_answer(OldDrafts found) {
  nlohmann::json drafts = nlohmann::json::array();
  for (auto& draft : found.drafts) {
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
