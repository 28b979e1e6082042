#pragma once

#include <span>
#include <vector>

namespace larkspen {

// What a context-menu item is, as far as keeping it goes.
enum class MenuItemKind {
  Editing,  // cut, copy, paste, delete, select all, spelling
  Separator,
  Other,  // opening, downloading, copying addresses, inspecting, ...
};

// Which items of a menu stay: the editing items, and a separator only where
// it still divides two groups of kept items. Nothing kept means no menu.
std::vector<bool> kept_menu_items(std::span<const MenuItemKind> items);

}  // namespace larkspen
