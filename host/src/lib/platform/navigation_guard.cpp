#include "navigation_guard.hpp"

namespace larkspen::platform {

namespace {

struct NavigationState {
  std::string start_uri;
  bool started = false;
};

// Only the program's own first load of its start page: a navigation is
// asked about before anything unloads, so refusing it here leaves the page,
// its notes and its beforeunload handler untouched.
bool first_load(NavigationState& state, WebKitNavigationPolicyDecision* decision) {
  if (state.started) return false;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (g_strcmp0(uri, state.start_uri.c_str()) != 0) return false;
  state.started = true;
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& state = *static_cast<NavigationState*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      if (first_load(state, WEBKIT_NAVIGATION_POLICY_DECISION(decision))) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // The default would download what the view cannot show.
      if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

}  // namespace

void guard_navigation(WebKitWebView* view, const std::string& start_uri) {
  auto* state = new NavigationState{start_uri};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), state,
                        [](gpointer p, GClosure*) { delete static_cast<NavigationState*>(p); }, G_CONNECT_DEFAULT);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void cancel_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace larkspen::platform
