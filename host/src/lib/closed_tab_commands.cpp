/*
 * Turns the page's requests about closed tabs into jobs for the file worker. Arguments are decoded
 * and checked before a job is queued, so a malformed request is refused at once. The job then does
 * the disk work, including the look at a tab's tied file, and its Answer goes back through the
 * shared reply. Jobs hold shared pointers to the bin and the known files instead of a pointer to
 * this object.
 */
#include "closed_tab_commands.hpp"

#include "command_args.hpp"
#include "protocol_names.hpp"

namespace larkspen {

namespace command = protocol::command;

namespace {

nlohmann::json or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Moves the strings out of `tab`, so the caller must be done with them; the path is copied. Body
// and caret are not touched.
nlohmann::json listed(ClosedTab& tab) {
  return {{"id", std::move(tab.id)},     {"kind", std::move(tab.kind)},   {"path", or_null(tab.path)},
          {"time", std::move(tab.time)}, {"title", std::move(tab.title)}, {"unsaved", tab.unsaved}};
}

nlohmann::json whole(ClosedTab tab, TiedFile file) {
  nlohmann::json value = {
      {"body", std::move(tab.body)},
      {"caret", std::move(tab.caret)},
      {"encoding", or_null(tab.encoding)},
      {"file", tied_file_name(file)},
      {"identity", or_null(tab.identity)},
      {"lineEnding", tab.line_ending.empty() ? nlohmann::json(nullptr) : nlohmann::json(tab.line_ending)},
  };
  // Takes other members than the ones moved out above, so nothing is read after it has been
  // emptied.
  nlohmann::json summary = listed(tab);
  for (auto it = summary.begin(); it != summary.end(); ++it) value[it.key()] = std::move(it.value());
  return value;
}

}  // namespace

ClosedTabCommands::ClosedTabCommands(SerialWorker& io, std::shared_ptr<ClosedTabs> bin,
                                     std::shared_ptr<const KnownFiles> known)
    : io_(io), bin_(std::move(bin)), known_(std::move(known)) {}

bool ClosedTabCommands::knows(std::string_view name) {
  return name == command::bin_tab || name == command::closed_tabs;
}

void ClosedTabCommands::handle(std::string_view name, nlohmann::json args, Reply reply) {
  if (name == command::bin_tab) return bin_tab(args, std::move(reply));
  if (name == command::closed_tabs) return closed_tabs(args, std::move(reply));
  reply.reject(protocol::error::unknown_command, "command " + std::string(name) + " not found");
}

void ClosedTabCommands::bin_tab(nlohmann::json& args, Reply reply) {
  constexpr std::string_view kName = command::bin_tab;
  auto decoded = decode_string_args(kName, args, {"title", "body", "kind"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  ClosedTab tab;
  tab.title = std::move(decoded.values[0]);
  tab.body = std::move(decoded.values[1]);
  tab.kind = std::move(decoded.values[2]);
  // An absent or null member leaves its field without a value; any other type but a string ends
  // the command with a refusal.
  for (auto [key, into] : {std::pair{"path", &tab.path}, std::pair{"identity", &tab.identity},
                           std::pair{"encoding", &tab.encoding}}) {
    auto value = decode_optional_string(kName, args, key);
    if (!value.ok()) return reply.reject(value.failure());
    *into = std::move(value.value);
  }
  auto ending = decode_optional_string(kName, args, "lineEnding");
  if (!ending.ok()) return reply.reject(ending.failure());
  tab.line_ending = ending.value.value_or("");
  auto unsaved = decode_optional_bool(kName, args, "unsaved");
  if (!unsaved.ok()) return reply.reject(unsaved.failure());
  tab.unsaved = unsaved.value;
  if (const auto caret = args.find("caret"); caret != args.end()) tab.caret = std::move(*caret);
  // Refused here as the page's mistake, before anything is queued; ClosedTabs::put applies the
  // same check again.
  if (auto fault = closed_tab_fault(tab)) return reply.reject(invalid_args(invalid_args_message(kName, "tab", *fault)));
  // The tab sits behind a shared pointer because the lambda is not mutable: captured by value, the
  // tab would be const inside it and could not be moved on into put.
  io_.run(
      [bin = bin_, known = known_, tab = std::make_shared<ClosedTab>(std::move(tab))] {
        // Behind every read and write the page asked for before this.
        if (tab->path) tab->tied = known->record_of(*tab->path);
        auto put = bin->put(std::move(*tab));
        if (put.failure) return Answer::error(std::move(*put.failure));
        return Answer::ok({{"id", put.id}, {"success", true}});
      },
      share(std::move(reply)));
}

void ClosedTabCommands::closed_tabs(nlohmann::json& args, Reply reply) {
  constexpr std::string_view kName = command::closed_tabs;
  auto decoded = decode_string_args(kName, args, {"action"});
  if (!decoded.ok()) return reply.reject(decoded.failure());
  const std::string action = decoded.values[0];
  if (action == "list") {
    return io_.run(
        [bin = bin_] {
          nlohmann::json tabs = nlohmann::json::array();
          for (auto& tab : bin->list()) tabs.push_back(listed(tab));
          return Answer::ok({{"tabs", std::move(tabs)}});
        },
        share(std::move(reply)));
  }
  // Tested before the id is decoded, so an unknown action is named as the fault even when the id
  // is missing too.
  if (action != "read" && action != "remove")
    return reply.reject(invalid_args(invalid_args_message(kName, "action", "expected \"list\", \"read\" or \"remove\"")));
  auto id = decode_string_args(kName, args, {"id"});
  if (!id.ok()) return reply.reject(id.failure());
  if (action == "read") {
    return io_.run(
        [bin = bin_, id = std::move(id.values[0])] {
          Failure failure;
          auto tab = bin->read(id, failure);
          if (!tab) return Answer::error(std::move(failure));
          // Must come before the next line moves the tab away. It may read the whole tied file,
          // hence its place inside the job.
          const TiedFile file = tied_file_state(*tab);
          return Answer::ok({{"tab", whole(std::move(*tab), file)}});
        },
        share(std::move(reply)));
  }
  io_.run(
      [bin = bin_, id = std::move(id.values[0])] {
        auto failure = bin->remove(id);
        return failure ? Answer::error(std::move(*failure)) : Answer::ok({{"success", true}});
      },
      share(std::move(reply)));
}

}  // namespace larkspen
