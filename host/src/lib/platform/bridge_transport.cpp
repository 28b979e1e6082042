#include "bridge_transport.hpp"

#include "../json_text.hpp"
#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

constexpr const char* kHandlerName = "larkspen";
constexpr const char* kRefused = "request refused: only Larkspen's own page may call the host";

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The page gets a JSON text: [true, value] or [false, message].
std::string envelope(const Answer& answer) { return to_json_text(nlohmann::json::array({answer.success, answer.value})); }

}  // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager* content, const WebViewOptions& options, UiDispatcher& ui)
    : origin_prefix_(options.origin + "/"), ui_(ui) {
  for (const auto& script : options.user_scripts) add_top_frame_script(content, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::larkspen", G_CALLBACK(on_message), this);
}

bool BridgeTransport::from_own_page() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && g_str_has_prefix(uri, origin_prefix_.c_str());
}

gboolean BridgeTransport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<BridgeTransport*>(data);
  if (!self->from_own_page() || !self->handler_) {
    webkit_script_message_reply_return_error_message(reply, kRefused);
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "invalid request: expected JSON text");
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  auto* context = add_ref(jsc_value_get_context(value));
  auto* held = webkit_script_message_reply_ref(reply);
  Reply answer([&ui = self->ui_, context, held](Answer a) {
    // Answers may come from any thread; the web view is touched only on the UI thread.
    auto text = std::make_shared<std::string>(envelope(a));
    ui.post([context, held, text] {
      GObjectPtr<JSCValue> result(jsc_value_new_string(context, text->c_str()));
      webkit_script_message_reply_return_value(held, result.get());
      webkit_script_message_reply_unref(held);
      g_object_unref(context);
    });
  });
  self->handler_(std::string(text.get()), std::move(answer));
  return TRUE;
}

void BridgeTransport::emit_event(std::string_view name, const nlohmann::json& payload) {
  if (!view_ || !from_own_page()) return;
  const std::string script = "window.__LARKSPEN_EMIT__ && window.__LARKSPEN_EMIT__(" +
                             to_json_text(std::string(name)) + ", " + to_json_text(payload) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace larkspen::platform
