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

}  // namespace
}  // namespace larkspen
