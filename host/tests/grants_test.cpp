/*
 * Checks a permission table looked up by window name and operation name, and the wording of the
 * refusal. Each row gives a pair and says whether is_granted must let it through.
 */
#include "grants.hpp"

#include <gtest/gtest.h>

namespace larkspen {
namespace {

TEST(Grants, MainWindowMayReadStateButNotChangeTheWindow) {
  // The window counts as much as the operation: event.listen is granted to main and refused to
  // other, so a lookup that ignored the window would fail on the last row.
  const struct {
    const char* window;
    const char* operation;
    bool granted;
  } cases[] = {
      {"main", "event.listen", true},
      {"main", "dialog.message", true},
      {"main", "dialog.confirm", true},
      {"main", "app.version", true},
      {"main", "window.title", true},
      {"main", "window.inner_size", true},
      {"main", "window.toggle_maximize_from_drag_region", true},
      {"main", "window.set_title", false},
      {"main", "window.close", false},
      {"main", "window.set_size", false},
      {"main", "shell.open", false},
      {"main", "fs.read_file", false},
      {"main", "Event.listen", false},  // names are exact
      {"other", "event.listen", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.operation);
    EXPECT_EQ(is_granted(c.window, c.operation), c.granted);
  }
}

TEST(Grants, RefusalNamesTheFullOperation) {
  EXPECT_EQ(refusal_message("window.set_title"), "Command window.set_title not allowed by ACL");
}

}  // namespace
}  // namespace larkspen
