#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "bulk_channel.hpp"
#include "desktop_shell.hpp"

namespace larkspen::platform {

// Carries page requests to the host and answers back: the built-ins as
// script messages of JSON alone, the program's own commands (whose strings
// can run to megabytes) over the bulk channel. Delivers host events into the
// page.
class BridgeTransport {
 public:
  BridgeTransport(WebKitUserContentManager* content, const WebViewOptions& options, UiDispatcher& ui);

  void attach(WebKitWebView* view) { view_ = view; }
  void on_request(RequestHandler handler) { handler_ = std::move(handler); }
  void emit_event(std::string_view name, const nlohmann::json& payload);
  BulkChannel& bulk() { return bulk_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  bool from_own_page() const;
  bool holds_token(JSCValue* message) const;

  std::string origin_;
  std::string token_;  // this run's, made afresh at every start; both roads require it
  UiDispatcher& ui_;
  WebKitWebView* view_ = nullptr;
  RequestHandler handler_;
  BulkChannel bulk_;
};

}  // namespace larkspen::platform
