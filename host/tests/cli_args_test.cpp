#include "cli_args.hpp"

#include <gtest/gtest.h>

namespace larkspen {
namespace {

TEST(CliArgs, FirstArgumentEndingInANoteExtensionAnyCase) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  } cases[] = {
      {{"larkspen", "C:\\notes\\Memo.LKP", "other.txt"}, "C:\\notes\\Memo.LKP"},
      {{"larkspen", "--flag", "notes.json"}, "notes.json"},
      {{"larkspen", "readme.md"}, std::nullopt},
      {{"larkspen"}, std::nullopt},
      {{"notes.json"}, std::nullopt},                          // the program's own path is skipped
      {{"larkspen", ".lkp"}, ".lkp"},
      {{"larkspen", "memo.L\u212AP"}, "memo.L\u212AP"},        // KELVIN SIGN lower-cases to k
      {{"larkspen", "DATA.JSON"}, "DATA.JSON"},
      {{"larkspen", "memo.lkp.bak", "b.Txt"}, "b.Txt"},
      {{"larkspen", "memo.lkpx"}, std::nullopt},
      {{"larkspen", "caf\xE9.txt"}, "caf\xEF\xBF\xBD.txt"},    // not UTF-8: still answered, as text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(note_file_argument(c.args), c.expected);
  }
}

}  // namespace
}  // namespace larkspen
