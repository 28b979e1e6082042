/*
 * Checks that screenful limits text by lines and by characters, appends kCutMark where it cut, and
 * leaves shorter text uncut.
 */
#include "message_text.hpp"

#include <gtest/gtest.h>

namespace larkspen {
namespace {

std::string repeat(const std::string& unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(MessageText, AScreenfulIsCutByLinesAndCharactersAndSaysSo) {
  const std::string mark(kCutMark);
  // A line end closes a line and does not open another, so thirty ended lines fit. 2000 of あ are
  // 6000 bytes and still fit, since characters are counted.
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"short", "保存に失敗しました: 理由", "保存に失敗しました: 理由"},
      {"thirty lines and a final line end", repeat("行\n", 30), repeat("行\n", 30)},
      {"thirty-one lines", repeat("行\n", 30) + "31", repeat("行\n", 30) + mark},
      {"one long line", std::string(2500, 'a'), std::string(2000, 'a') + mark},
      {"characters, not bytes", repeat("あ", 2000), repeat("あ", 2000)},
      {"cut between characters", repeat("あ", 2001), repeat("あ", 2000) + mark},
      {"bytes that are not UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(screenful(c.text), c.shown);
  }
  // The cut keeps the line end, so the mark stands on its own line.
  EXPECT_EQ(screenful("title\nsecond", 1, 200), "title\n" + mark);
}

}  // namespace
}  // namespace larkspen
