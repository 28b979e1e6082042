#include "bridge_transport.hpp"

#include <optional>

#include "../bridge_packing.hpp"
#include "../json_text.hpp"
#include "gobject_ptr.hpp"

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

// The UTF-8 text of each string in the request's "blobs" array. (Typed
// arrays would be cheaper still, but script messages carry them as plain
// objects with one member per byte.)
bool read_blobs(JSCValue* message, std::vector<std::string>& blobs) {
  GObjectPtr<JSCValue> list(jsc_value_object_get_property(message, "blobs"));
  if (!list || !jsc_value_is_array(list.get())) return false;
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(list.get(), "length"));
  const auto count = static_cast<guint>(jsc_value_to_int32(length.get()));
  for (guint i = 0; i < count; ++i) {
    GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(list.get(), i));
    if (!jsc_value_is_string(item.get())) return false;
    GBytes* bytes = jsc_value_to_string_as_bytes(item.get());  // keeps U+0000, unlike to_string
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    blobs.emplace_back(data, size);
    g_bytes_unref(bytes);
  }
  return true;
}

std::optional<PageRequest> read_request(JSCValue* message) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  GCharPtr json = string_property(message, "json");
  GCharPtr nonce = string_property(message, "nonce");
  PageRequest request;
  if (!json || !nonce || !read_blobs(message, request.blobs)) return std::nullopt;
  request.json = json.get();
  request.nonce = nonce.get();
  return request;
}

JSCValue* string_value(JSCContext* context, std::string text) {
  GBytes* bytes = bytes_of_string(std::move(text));
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

// The page gets {ok, json, blobs}: the answer's JSON with its large strings
// handed over beside it, never escaped into the JSON.
JSCValue* reply_value(JSCContext* context, const Answer& answer, const std::string& nonce) {
  PackedJson packed = pack_large_strings(answer.value, nonce);
  JSCValue* reply = jsc_value_new_object(context, nullptr, nullptr);
  GObjectPtr<JSCValue> ok(jsc_value_new_boolean(context, answer.success));
  GObjectPtr<JSCValue> json(jsc_value_new_string(context, packed.json.c_str()));
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  for (auto& blob : packed.blobs) g_ptr_array_add(items, string_value(context, std::move(blob)));
  GObjectPtr<JSCValue> blobs(jsc_value_new_array_from_garray(context, items));
  g_ptr_array_unref(items);
  jsc_value_object_set_property(reply, "ok", ok.get());
  jsc_value_object_set_property(reply, "json", json.get());
  jsc_value_object_set_property(reply, "blobs", blobs.get());
  return reply;
}

}  // namespace

BridgeTransport::BridgeTransport(WebKitUserContentManager* content, const WebViewOptions& options, UiDispatcher& ui)
    : origin_prefix_(options.origin + "/"), token_(random_token()), ui_(ui), bulk_(options.origin, token_, ui, handler_) {
  // Top frame only: a frame never holds the token, so the host refuses it.
  add_top_frame_script(content, token_script(token_));
  for (const auto& script : options.user_scripts) add_top_frame_script(content, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::larkspen", G_CALLBACK(on_message), this);
}

bool BridgeTransport::from_own_page() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && g_str_has_prefix(uri, origin_prefix_.c_str());
}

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
    webkit_script_message_reply_return_error_message(reply, kRefused);
    return TRUE;
  }
  auto request = read_request(value);
  if (!request) {
    webkit_script_message_reply_return_error_message(reply, "invalid request: unexpected message shape");
    return TRUE;
  }
  auto* context = add_ref(jsc_value_get_context(value));
  auto* held = webkit_script_message_reply_ref(reply);
  Reply answer([&ui = self->ui_, context, held, nonce = request->nonce](Answer a) {
    // Answers may come from any thread; the web view is touched only on the UI thread.
    auto shared = std::make_shared<Answer>(std::move(a));
    ui.post([context, held, shared, nonce] {
      GObjectPtr<JSCValue> result(reply_value(context, *shared, nonce));
      webkit_script_message_reply_return_value(held, result.get());
      webkit_script_message_reply_unref(held);
      g_object_unref(context);
    });
  });
  self->handler_(std::move(*request), std::move(answer));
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
