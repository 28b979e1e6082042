#include "menu_rules.hpp"

namespace larkspen {

std::vector<bool> kept_menu_items(std::span<const MenuItemKind> items) {
  std::vector<bool> kept(items.size(), false);
  // A separator is kept only when an editing item has come before it (since
  // the last kept separator) and another comes after it.
  bool editing_before = false;
  size_t pending_separator = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    switch (items[i]) {
      case MenuItemKind::Editing:
        if (pending_separator != items.size()) kept[pending_separator] = true;
        pending_separator = items.size();
        editing_before = true;
        kept[i] = true;
        break;
      case MenuItemKind::Separator:
        if (editing_before && pending_separator == items.size()) pending_separator = i;
        break;
      case MenuItemKind::Other:
        break;
    }
  }
  return kept;
}

}  // namespace larkspen
