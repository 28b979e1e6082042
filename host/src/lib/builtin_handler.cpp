/*
 * Runs one page request against the host and settles its reply. A request passes the grant check,
 * then goes to the print commands if they claim it, and otherwise to the event, dialog and query
 * runners in turn until one returns true. The runners share one Reply by reference: true means it
 * has been answered or moved into a dialog callback, false means it is untouched, so the next
 * runner or the final rejection can still use it.
 */
#include "builtin_handler.hpp"

#include <utility>

#include "grants.hpp"
#include "message_text.hpp"
#include "path_check.hpp"

namespace larkspen {

namespace error = protocol::error;

namespace {

// Without a copy: a page may send megabytes where a line is expected.
std::string_view string_view_arg(const nlohmann::json& args, const char* key, std::string_view fallback = {}) {
  // A missing key, a value that is not a string and args that are not an object all give the
  // fallback. The view points into args, so it must not outlive them.
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get_ref<const std::string&>();
  }
  return fallback;
}

std::string string_arg(const nlohmann::json& args, const char* key, std::string fallback = {}) {
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

}  // namespace

BuiltinHandler::BuiltinHandler(const AppContext& context, DialogService& dialogs, HostWindow& window)
    : context_(context), dialogs_(dialogs), window_(window) {}

void BuiltinHandler::handle(std::string_view window_label, std::string_view operation, nlohmann::json args,
                            Reply reply) {
  // The grant comes before any lookup, so a name that is both unknown and ungranted is answered
  // with not_allowed, not unknown_command.
  if (!is_granted(window_label, operation)) return reply.reject(error::not_allowed, refusal_message(operation));
  if (printing_ && PrintCommands::knows(operation)) return printing_->handle(operation, std::move(args), std::move(reply));
  // Without a dot, npos + 1 wraps to 0 and both parts are the whole name: "event" gives facility
  // "event" and op "event", which no runner knows, so it ends as unknown_command.
  const auto dot = operation.find('.');
  const auto facility = operation.substr(0, dot);
  const auto op = operation.substr(dot + 1);
  const bool handled = (facility == "event" && run_event(op, args, reply)) ||
                       (facility == "dialog" && run_dialog(op, args, reply)) || run_query(operation, reply);
  if (!handled)
    reply.reject(error::unknown_command, "Command " + std::string(operation) + " is not available in this host");
}

bool BuiltinHandler::run_event(std::string_view op, const nlohmann::json& args, Reply& reply) {
  const std::string event = string_arg(args, "event");
  if (op == "listen" || op == "unlisten" || op == "emit" || op == "emit_to") {
    if (event.empty()) {
      reply.reject(error::invalid_args, "event." + std::string(op) + " needs an event name");
      return true;
    }
  }
  if (op == "listen") {
    // Handlers live in the page; the host only confirms the subscription.
    reply.resolve(next_listener_id_++);
    // The member is emptied before the callback runs, so later subscriptions find nothing to call.
    if (on_page_listening_) std::exchange(on_page_listening_, nullptr)();
  } else if (op == "unlisten") {
    reply.resolve(nullptr);
  } else if (op == "emit" || op == "emit_to") {
    // The contains check is needed because operator[] on a const object must not be given an
    // absent key; without a payload the event carries null.
    window_.emit_event(event, args.is_object() && args.contains("payload") ? args["payload"] : nlohmann::json());
    reply.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

bool BuiltinHandler::run_dialog(std::string_view op, const nlohmann::json& args, Reply& reply) {
  const std::string title = screenful(string_view_arg(args, "title", context_.package.name), 1, 200);
  const std::string message = screenful(string_view_arg(args, "message"));
  if (op == "message") {
    dialogs_.show_message(title, message);
    reply.resolve(nullptr);  // the page does not wait for the box to close
  } else if (op == "confirm") {
    // Anything but exactly "yes_no", a missing value included, gives OK and Cancel.
    const auto buttons = string_arg(args, "buttons") == "yes_no" ? DialogService::Buttons::yes_no
                                                                  : DialogService::Buttons::ok_cancel;
    // The reply now belongs to the callback and must not be touched here again; the page gets its
    // answer when the callback runs.
    dialogs_.ask(title, message, {}, buttons, true, [r = share(std::move(reply))](bool yes) { r->resolve(yes); });
  } else if (op == "open" || op == "save") {
    FileDialogRequest request;
    request.kind = op == "open" ? FileDialogRequest::Kind::open : FileDialogRequest::Kind::save;
    request.proposed_name = string_arg(args, "defaultPath");
    dialogs_.choose_file(std::move(request), [r = share(std::move(reply))](DialogChoice choice) {
      // A choice that is not a local path resolves to null rather than failing; a local path must
      // still pass path_refusal before the page receives it.
      if (choice.kind != DialogChoice::Kind::local_path) return r->resolve(nullptr);
      if (auto refusal = path_refusal(choice.path)) return r->reject(std::move(*refusal));
      r->resolve(choice.path);
    });
  } else {
    return false;
  }
  return true;
}

// Matches the full operation name, not the part after the dot.
bool BuiltinHandler::run_query(std::string_view operation, Reply& reply) {
  const PackageInfo& package = context_.package;
  if (operation == "app.name") {
    reply.resolve(package.name);
  } else if (operation == "app.version") {
    reply.resolve(package.version);
  } else if (operation == "app.identifier") {
    reply.resolve(context_.config->identifier);
  } else if (operation == "window.title") {
    reply.resolve(window_.title());
  } else if (operation == "window.inner_size") {
    const auto [width, height] = window_.inner_size();
    reply.resolve({{"height", height}, {"width", width}});
  } else {
    return false;
  }
  return true;
}

}  // namespace larkspen
