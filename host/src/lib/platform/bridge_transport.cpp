#include "bridge_transport.hpp"

#include <optional>

#include "../json_text.hpp"
#include "gobject_ptr.hpp"
#include "own_page.hpp"
#include "protocol_names.hpp"

namespace larkspen::platform {

namespace {

constexpr const char* kHandlerName = "larkspen";
constexpr const char* kRefused = "request refused: only Larkspen's own page may call the host";
constexpr const char* kTokenProperty = "__LARKSPEN_BRIDGE_TOKEN__";

std::string random_token() {
  GCharPtr uuid(g_uuid_string_random());
  GCharPtr more(g_uuid_string_random());
  return std::string(uuid.get()) + more.get();
}

// Runs just before the bridge script, which takes the token into its closure
// and deletes the property before any page script can read it.
std::string token_script(const std::string& token) {
  return std::string("Object.defineProperty(window, '") + kTokenProperty + "', {value: " + to_json_text(token) +
         ", configurable: true});";
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

GCharPtr string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  return GCharPtr(value && jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get()) : nullptr);
}

std::optional<PageRequest> read_request(JSCValue* message) {
  GCharPtr json = string_property(message, "json");
  if (!json) return std::nullopt;
  return PageRequest{json.get(), {}, {}};
}

// The page gets {ok, json}: built-ins answer small values.
JSCValue* reply_value(JSCContext* context, const Answer& answer) {
  JSCValue* reply = jsc_value_new_object(context, nullptr, nullptr);
  GObjectPtr<JSCValue> ok(jsc_value_new_boolean(context, answer.success));
  GObjectPtr<JSCValue> json(jsc_value_new_string(context, to_json_text(answer.value).c_str()));
  jsc_value_object_set_property(reply, "ok", ok.get());
  jsc_value_object_set_property(reply, "json", json.get());
  return reply;
}

// A request turned away before it is read: the post fails, with the failure
// value's JSON as its message for the bridge script to read the code from.
void refuse(WebKitScriptMessageReply* reply, std::string_view code, std::string message) {
  const std::string failure = to_json_text(Answer::error(code, std::move(message)).value);
  webkit_script_message_reply_return_error_message(reply, failure.c_str());
}

}  // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager* content, const WebViewOptions& options, UiDispatcher& ui)
    : origin_(options.origin), token_(random_token()), ui_(ui), bulk_(options.origin, token_, ui, handler_) {
  // Top frame only: a frame never holds the token, so the host refuses it.
  add_top_frame_script(content, token_script(token_));
  for (const auto& script : options.user_scripts) add_top_frame_script(content, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::larkspen", G_CALLBACK(on_message), this);
}

bool BridgeTransport::from_own_page() const { return is_own_page(view_, origin_); }

// Script messages can come from any frame of the view, and the message does
// not say which; only the bridge script in the top frame knows the token.
bool BridgeTransport::holds_token(JSCValue* message) const {
  if (!jsc_value_is_object(message)) return false;
  GCharPtr token = string_property(message, "token");
  return token && token_ == token.get();
}

gboolean BridgeTransport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<BridgeTransport*>(data);
  if (!self->from_own_page() || !self->holds_token(value) || !self->handler_) {
    refuse(reply, protocol::error::refused, kRefused);
    return TRUE;
  }
  auto request = read_request(value);
  if (!request) {
    refuse(reply, protocol::error::invalid_args, "invalid request: unexpected message shape");
    return TRUE;
  }
  auto* context = add_ref(jsc_value_get_context(value));
  auto* held = webkit_script_message_reply_ref(reply);
  Reply answer([&ui = self->ui_, context, held](Answer a) {
    // Answers may come from any thread; the web view is touched only on the UI thread.
    auto shared = std::make_shared<Answer>(std::move(a));
    ui.post([context, held, shared] {
      GObjectPtr<JSCValue> result(reply_value(context, *shared));
      webkit_script_message_reply_return_value(held, result.get());
      webkit_script_message_reply_unref(held);
      g_object_unref(context);
    });
  });
  self->handler_(std::move(*request), std::move(answer));
  return TRUE;
}

// The event travels as the call's arguments, never spliced into script text.
void BridgeTransport::emit_event(std::string_view name, const nlohmann::json& payload) {
  if (!view_ || !from_own_page()) return;
  static constexpr const char* kDeliver = "window.__LARKSPEN_EMIT__?.(name, JSON.parse(payload));";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  const std::string event(name);
  g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(to_json_text(payload).c_str()));
  webkit_web_view_call_async_javascript_function(view_, kDeliver, -1, g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace larkspen::platform
