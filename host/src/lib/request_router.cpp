/*
 * Turns one JSON request text into a single call on one handler, or into a rejection. The text is
 * parsed, its large strings are put back, and only then are the command name and arguments read.
 * The name picks the handler: a dot means a built-in, then the optional handlers are asked in
 * turn, and the program's own commands come last. The reply moves along with the request, so each
 * branch returns as soon as it has handed it over.
 */
#include "request_router.hpp"

#include "bulk_framing.hpp"
#include "json_text.hpp"
#include "protocol_names.hpp"

namespace larkspen {

namespace error = protocol::error;

RequestRouter::RequestRouter(CommandHandler& commands, BuiltinHandler& builtins, std::string window_label)
    : commands_(commands), builtins_(builtins), window_label_(std::move(window_label)) {}

void RequestRouter::route(std::string_view request_text, Reply reply, const std::string& nonce,
                          std::vector<std::string> blobs) {
  JsonParse request = parse_json_text(request_text);
  // A request the bridge could not have built: bad arguments in the widest sense.
  if (!request.ok()) return reply.reject(error::invalid_args, "invalid request: " + request.error);
  auto& value = request.value;
  if (!unpack_large_strings(value, nonce, blobs))
    return reply.reject(error::invalid_args, "invalid request: a marker names no data");
  // The order of the tests matters: indexing a JSON value that is no object can throw.
  if (!value.is_object() || !value.contains("cmd") || !value["cmd"].is_string())
    return reply.reject(error::invalid_args, "invalid request: no command name");
  const std::string name = value["cmd"].get<std::string>();
  // Missing and null arguments both become {}.
  nlohmann::json args = value.contains("args") && !value["args"].is_null() ? std::move(value["args"])
                                                                             : nlohmann::json::object();
  // Built-in operations are "facility.operation"; the program's own command
  // names hold no dot, so the two never collide.
  if (name.find('.') != std::string::npos) return builtins_.handle(window_label_, name, std::move(args), std::move(reply));
  // A handler that was never attached is a null pointer, so its names fall through to the checks
  // below.
  if (drafts_ && DraftCommands::knows(name)) return drafts_->handle(name, std::move(args), std::move(reply));
  if (closed_tabs_ && ClosedTabCommands::knows(name))
    return closed_tabs_->handle(name, std::move(args), std::move(reply));
  if (questions_ && QuestionCommand::knows(name)) return questions_->handle(std::move(args), std::move(reply));
  if (spelling_ && SpellingCommand::knows(name)) return spelling_->handle(name, std::move(args), std::move(reply));
  if (!CommandHandler::knows(name)) return reply.reject(error::unknown_command, "command " + name + " not found");
  // This must see the arguments before the next line moves them away.
  Reply answer = recent_ ? recent_->watch(name, args, std::move(reply)) : std::move(reply);
  commands_.handle(name, std::move(args), std::move(answer));
}

}  // namespace larkspen
