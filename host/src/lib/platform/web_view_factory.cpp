#include "web_view_factory.hpp"

#include <array>

#include "navigation_guard.hpp"
#include "private_scheme.hpp"

namespace larkspen::platform {

namespace {

GObjectPtr<WebKitWebsiteDataManager> persistent_data_manager(const std::string& profile_name) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), profile_name.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), profile_name.c_str(), nullptr));
  return GObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
}

// The page is an editor, not a browser: navigation entries make no sense.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  constexpr std::array kNavigation = {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                      WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD};
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const auto action = webkit_context_menu_item_get_stock_action(item);
    for (auto navigation : kNavigation)
      if (action == navigation) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

// Without a GPU render node WebKit composites through software GL, which
// costs about 100 MB and makes scrolling a long note several times slower
// (bench/): draw without compositing there instead.
bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

GObjectPtr<WebKitSettings> view_settings(const WebViewOptions& options) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), options.developer_tools);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // LARKSPEN_COMPOSITING=always keeps compositing on for comparison.
  if (!has_gpu_render_node() && g_strcmp0(g_getenv("LARKSPEN_COMPOSITING"), "always") != 0)
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

WebViewParts create_web_view(const WebViewOptions& options, const SchemeServer& serve, BulkChannel& bulk,
                             WebKitUserContentManager* content) {
  WebViewParts parts;
  auto data_manager = persistent_data_manager(options.profile_name);
  parts.context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  register_private_scheme(parts.context.get(), options.scheme, serve, bulk);
  webkit_web_context_set_automation_allowed(parts.context.get(), options.allow_automation);

  auto settings = view_settings(options);
  parts.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context.get(), "settings",
                                            settings.get(), "user-content-manager", content,
                                            "is-controlled-by-automation", options.allow_automation, nullptr));
  guard_navigation(parts.view, options.origin);
  g_signal_connect(parts.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  if (options.allow_automation)
    g_signal_connect(parts.context.get(), "automation-started", G_CALLBACK(on_automation_started), parts.view);
  return parts;
}

}  // namespace larkspen::platform
