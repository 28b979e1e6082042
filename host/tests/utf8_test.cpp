#include "utf8.hpp"

#include <gtest/gtest.h>

namespace larkspen {
namespace {

TEST(Utf8, LossyConversionReplacesEachMaximalIllFormedSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"日本語", "日本語"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE3\x83", r},                      // truncated 3-byte sequence
      {"\xE3\x83" "A", r + "A"},
      {"\xC0\xAF", r + r},                  // overlong encodings are two faults
      {"\xED\xA0\x80", r + r + r},          // a UTF-16 surrogate is not UTF-8
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(to_utf8_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

TEST(Utf8, APieceMayEndInsideACharacterButNotInsideAFault) {
  const struct {
    std::string bytes;
    size_t prefix;
    bool ill_formed;
  } cases[] = {
      {"ascii only, longer than a word", 30, false},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 6, false},  // 日本
      {"\xE6\x97\xA5\xE6\x9C", 3, false},      // the second character not yet complete
      {"\xE6\x97\xA5\xE6", 3, false},
      {"abcdefgh\xF0\x9F\x98", 8, false},
      {"\xE6\x97\xA5\xE6" "a", 3, true},         // broken by what follows
      {"\xE0\x80", 0, true},                      // overlong, whatever follows
      {"abc\xFF", 3, true},
      {"abc\xC0", 3, true},                        // never a lead byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    bool ill_formed = !c.ill_formed;
    EXPECT_EQ(utf8_checked_prefix(c.bytes, ill_formed), c.prefix);
    EXPECT_EQ(ill_formed, c.ill_formed);
  }
}

}  // namespace
}  // namespace larkspen
