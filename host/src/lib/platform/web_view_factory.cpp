#include "web_view_factory.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "../menu_rules.hpp"
#include "../startup_timeline.hpp"
#include "navigation_guard.hpp"
#include "network_lockdown.hpp"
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

// The items a note's editing needs, by the name the automation log gives them.
constexpr std::array<std::pair<WebKitContextMenuAction, const char*>, 11> kEditingItems = {{
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "paste-as-plain-text"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "delete"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "select-all"},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, "spelling-guess"},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, "no-guesses-found"},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "ignore-spelling"},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "learn-spelling"},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, "ignore-grammar"},
}};

const char* editing_name(WebKitContextMenuAction action) {
  for (const auto& [editing, name] : kEditingItems)
    if (editing == action) return name;
  return nullptr;
}

MenuItemKind kind_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuItemKind::Separator;
  // A submenu (input methods, Unicode) is never an editing item.
  if (webkit_context_menu_item_get_submenu(item)) return MenuItemKind::Other;
  return editing_name(webkit_context_menu_item_get_stock_action(item)) ? MenuItemKind::Editing
                                                                      : MenuItemKind::Other;
}

// The page is an editor, not a browser: opening, downloading, copying
// addresses and inspecting have no place in its menu. Under automation the
// kept items are written to standard error, so that tests can see the menu.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer log) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  std::vector<MenuItemKind> kinds;
  for (GList* it = items; it; it = it->next) kinds.push_back(kind_of(static_cast<WebKitContextMenuItem*>(it->data)));
  const auto kept = kept_menu_items(kinds);
  std::string names;
  size_t index = 0;
  for (GList* it = items; it; it = it->next, ++index) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    if (!kept[index]) {
      webkit_context_menu_remove(menu, item);
    } else if (log) {
      const char* name = kinds[index] == MenuItemKind::Separator
                             ? "separator"
                             : editing_name(webkit_context_menu_item_get_stock_action(item));
      names += names.empty() ? name : std::string(" ") + name;
    }
  }
  g_list_free(items);
  if (log) g_printerr("larkspen: context menu: [%s]\n", names.c_str());
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

// Ctrl+Shift+V pastes plain text, as in other desktop editors. The engine
// binds no key to it, though its menu item does the same: the page's paste
// handler then receives the clipboard's text alone.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
  if (event->keyval != GDK_KEY_V && event->keyval != GDK_KEY_v) return FALSE;
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT);
  return TRUE;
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
  // Before the context exists, so that the engine's processes inherit it.
  if (!forbid_internet_sockets(options.allow_automation))
    g_printerr("larkspen: this kernel takes no socket filter; the engine's loads are only sent nowhere\n");
  auto data_manager = persistent_data_manager(options.profile_name);
  route_engine_loads_nowhere(data_manager.get());
  parts.context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  mark_startup("web-context-created");
  register_private_scheme(parts.context.get(), options.scheme, options.origin, serve, bulk);
  cancel_downloads(parts.context.get(), options.allow_automation);
  webkit_web_context_set_automation_allowed(parts.context.get(), options.allow_automation);

  auto settings = view_settings(options);
  parts.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context.get(), "settings",
                                            settings.get(), "user-content-manager", content,
                                            "is-controlled-by-automation", options.allow_automation, nullptr));
  mark_startup("web-view-created");
  guard_navigation(parts.view, options.start_uri, options.allow_automation);
  g_signal_connect(parts.view, "context-menu", G_CALLBACK(on_context_menu),
                   GINT_TO_POINTER(options.allow_automation ? 1 : 0));
  g_signal_connect(parts.view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  if (options.allow_automation)
    g_signal_connect(parts.context.get(), "automation-started", G_CALLBACK(on_automation_started), parts.view);
  return parts;
}

}  // namespace larkspen::platform
