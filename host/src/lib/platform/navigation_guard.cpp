#include "navigation_guard.hpp"

namespace larkspen::platform {

namespace {

bool allowed(const char* uri, const std::string& origin_prefix) {
  if (!uri) return false;
  // about:blank and data:/blob: documents come from the page itself.
  return g_str_has_prefix(uri, origin_prefix.c_str()) || g_str_equal(uri, "about:blank") ||
         g_str_has_prefix(uri, "data:") || g_str_has_prefix(uri, "blob:");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto& prefix = *static_cast<const std::string*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (allowed(uri, prefix)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void guard_navigation(WebKitWebView* view, const std::string& origin) {
  auto* prefix = new std::string(origin + "/");
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), prefix,
                        [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, G_CONNECT_DEFAULT);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace larkspen::platform
