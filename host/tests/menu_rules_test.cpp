#include "menu_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspen {
namespace {

// A menu written as letters: E editing, S separator, O anything else.
std::vector<MenuItemKind> menu(std::string_view letters) {
  std::vector<MenuItemKind> items;
  for (char c : letters)
    items.push_back(c == 'E' ? MenuItemKind::Editing : c == 'S' ? MenuItemKind::Separator : MenuItemKind::Other);
  return items;
}

// The letters of the items that stay.
std::string kept(std::string_view letters) {
  const auto items = menu(letters);
  const auto keep = kept_menu_items(items);
  EXPECT_EQ(keep.size(), items.size());
  std::string out;
  for (size_t i = 0; i < letters.size(); ++i)
    if (keep[i]) out += letters[i];
  return out;
}

TEST(MenuRules, KeepsEditingItemsWithSeparatorsOnlyBetweenKeptGroups) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"EEE", "EEE"},
      {"OOSOO", ""},           // a link's menu outside an editable place: nothing left, no menu
      {"OOOSEEESE", "EEESE"},  // open/download/copy link, then cut/copy/paste, then select all
      {"SES", "E"},            // no separator at either end
      {"ESSE", "ESE"},         // never two in a row
      {"ESOSE", "ESE"},        // a dropped group leaves one separator
      {"ESOOSOE", "ESE"},
      {"EOE", "EE"},  // no separator where the menu had none
      {"ESEESO", "ESEE"},
      {"ESEEOSOS", "ESEE"},
  };
  for (const auto& [menu_letters, expected] : cases) {
    SCOPED_TRACE(menu_letters);
    EXPECT_EQ(kept(menu_letters), expected);
  }
}

}  // namespace
}  // namespace larkspen
