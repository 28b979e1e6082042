/*
 * Answers WebKit's policy questions about a view from one small state object, which the signal
 * connection owns and frees when it is dropped. A navigation goes ahead only while it is the first
 * to ask for the start address; other navigations, new windows and responses of unsupported types
 * are ignored. Downloads are handled apart, on the context, by cancelling them as they start.
 */
#include "navigation_guard.hpp"

namespace larkspen::platform {

namespace {

struct NavigationState {
  std::string start_uri;
  bool report = false;
  bool started = false;
};

const char* requested_uri(WebKitNavigationPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// TRUE tells WebKit that the decision has been made here; with FALSE its default handler would go
// on to decide as well.
gboolean refuse(const NavigationState& state, WebKitPolicyDecision* decision, const char* what, const char* uri) {
  if (state.report) g_printerr("larkspen: %s refused: %s\n", what, uri ? uri : "");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Only the program's own first load of its start page: a navigation is
// asked about before anything unloads, so refusing it here leaves the page,
// its notes and its beforeunload handler untouched.
bool first_load(NavigationState& state, WebKitNavigationPolicyDecision* decision) {
  // A different address leaves `started` unset, so the start page can still load after an earlier
  // refusal. Once it is set, the very same address is refused too, which is what stops a reload.
  if (state.started || g_strcmp0(requested_uri(decision), state.start_uri.c_str()) != 0) return false;
  state.started = true;
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& state = *static_cast<NavigationState*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      if (!first_load(state, navigation)) return refuse(state, decision, "navigation", requested_uri(navigation));
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return refuse(state, decision, "new window", requested_uri(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // The default would download what the view cannot show.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // FALSE leaves a response the view can show to WebKit's default handling, which lets it
      // load.
      if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
      return refuse(state, decision, "download",
                    webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
    }
    default:
      return refuse(state, decision, "policy decision", nullptr);
  }
}

// Null means that no view was made, so a request for a window ends here even if it raised no
// policy question.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// `report` is the flag itself packed into the pointer, not an address, so there is nothing to
// free.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer report) {
  if (report) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    g_printerr("larkspen: download refused: %s\n", request ? webkit_uri_request_get_uri(request) : "");
  }
  webkit_download_cancel(download);
}

}  // namespace

void guard_navigation(WebKitWebView* view, const std::string& start_uri, bool report) {
  auto* state = new NavigationState{start_uri, report};
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), state,
      [](gpointer p, GClosure*) { delete static_cast<NavigationState*>(p); }, G_CONNECT_DEFAULT);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void cancel_downloads(WebKitWebContext* context, bool report) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), GINT_TO_POINTER(report ? 1 : 0));
}

}  // namespace larkspen::platform
