/*
 * Answers whether a window's page may call a named built-in operation, by looking the pair up in a
 * table fixed at compile time. The check denies by default: a label or operation missing from the
 * table is refused, so a new operation stays out of reach until its name is added to the list.
 * Nothing here is changed at run time, so the lookups share no mutable state and need no set-up
 * call. The refusal text is built separately and does not consult the table.
 */
#include "grants.hpp"

#include <algorithm>
#include <array>

namespace larkspen {

namespace {

// Of the window operations only toggling maximise changes anything; the rest
// read state. Nothing here lets the page move, retitle or close the window.
constexpr std::string_view kMainOperations[] = {
    // application information
    "app.version", "app.name", "app.identifier", "app.bundle_type", "app.host_version",
    "app.supports_multiple_windows", "app.register_listener", "app.remove_listener",
    // dialogs
    "dialog.message", "dialog.confirm", "dialog.open", "dialog.save",
    // events
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // images
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus
    "menu.new", "menu.get", "menu.create_default", "menu.append", "menu.prepend", "menu.insert",
    "menu.remove", "menu.remove_at", "menu.items", "menu.text", "menu.set_text", "menu.is_enabled",
    "menu.set_enabled", "menu.is_checked", "menu.set_checked", "menu.set_accelerator", "menu.set_icon",
    "menu.popup", "menu.set_as_app_menu", "menu.set_as_window_menu", "menu.set_as_help_menu",
    "menu.set_as_windows_menu",
    // paths
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname",
    "path.extname", "path.basename", "path.is_absolute",
    // printing
    "print.dialog", "print.pdf",
    // resources
    "resources.close",
    // tray
    "tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_menu",
    "tray.set_tooltip", "tray.set_title", "tray.set_visible", "tray.set_temp_dir_path",
    "tray.set_show_menu_on_left_click", "tray.set_icon_as_template", "tray.set_icon_with_as_template",
    // web view
    "webview.get_all_webviews", "webview.position", "webview.size", "webview.toggle_devtools",
    // window
    "window.get_all_windows", "window.title", "window.theme", "window.inner_position",
    "window.outer_position", "window.inner_size", "window.outer_size", "window.scale_factor",
    "window.current_monitor", "window.primary_monitor", "window.available_monitors",
    "window.monitor_from_point", "window.cursor_position", "window.is_enabled", "window.is_focused",
    "window.is_visible", "window.is_decorated", "window.is_resizable", "window.is_maximizable",
    "window.is_minimizable", "window.is_closable", "window.is_maximized", "window.is_minimized",
    "window.is_fullscreen", "window.is_always_on_top", "window.toggle_maximize_from_drag_region",
    "window.native_view_handle", "window.native_window_handle",
};

// Each grant holds only a view of its operation list, so the list must have static storage, as
// kMainOperations does. The array's size is deduced, so another window needs only another entry
// here.
constexpr std::array kGrants = {Grant{"main", kMainOperations}};

}  // namespace

// The span points at the static table itself, so it stays valid for the whole run.
std::span<const Grant> grant_table() { return kGrants; }

// Both names must match exactly, case included, with no wildcards or prefixes: ("main",
// "window.title") is granted, while ("main", "window.set_title") and ("other", "window.title") are
// not.
bool is_granted(std::string_view window_label, std::string_view operation) {
  return std::any_of(kGrants.begin(), kGrants.end(), [&](const Grant& grant) {
    return grant.window_label == window_label &&
           std::find(grant.operations.begin(), grant.operations.end(), operation) != grant.operations.end();
  });
}

// The operation is quoted as given, listed or not: "window.close" gives "Command window.close not
// allowed by ACL".
std::string refusal_message(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

}  // namespace larkspen
