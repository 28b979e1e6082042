/*
 * Checks which command-line argument note_file_argument takes as the note to open: the first one
 * after the program's own path that ends in .lkp, .json or .txt in any case. Such a name that is
 * not UTF-8 is not opened but returned in refused, and the search goes on.
 */
#include "cli_args.hpp"

#include <gtest/gtest.h>

namespace larkspen {
namespace {

TEST(CliArgs, FirstArgumentEndingInANoteExtensionAnyCase) {
  // Only the last ending counts: memo.lkp.bak is passed over for b.Txt, while a bare .lkp is
  // enough.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const NoteArgument found = note_file_argument(c.args);
    EXPECT_EQ(found.path, c.expected);
    EXPECT_EQ(found.refused, std::nullopt);
  }
}

TEST(CliArgs, ANameThatIsNotUtf8IsPassedOverAndKeptForAMessage) {
  // The refused name comes back as text that can be shown, with the stray byte E9 replaced by EF
  // BF BD (U+FFFD). Of two bad names, the first is kept.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> path;
    std::optional<std::string> refused;
  } cases[] = {
      {{"larkspen", "caf\xE9.txt"}, std::nullopt, "caf\xEF\xBF\xBD.txt"},
      {{"larkspen", "caf\xE9.LKP", "\xFF.json", "good.lkp"}, "good.lkp", "caf\xEF\xBF\xBD.LKP"},
      {{"larkspen", "caf\xE9.md", "good.lkp"}, "good.lkp", std::nullopt},  // not a note name: not refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const NoteArgument found = note_file_argument(c.args);
    EXPECT_EQ(found.path, c.path);
    EXPECT_EQ(found.refused, c.refused);
  }
}

}  // namespace
}  // namespace larkspen
