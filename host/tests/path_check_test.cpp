/*
 * Checks that paths_with_text_form drops paths that are not valid UTF-8 and keeps the others,
 * unchanged and in order.
 */
#include "path_check.hpp"

#include <gtest/gtest.h>

namespace larkspen {
namespace {

TEST(PathCheck, DroppedPathsWithoutAnExactTextFormAreLeftOut) {
  const std::vector<std::string> dropped = {"/notes/caf\xE9.lkp", "/notes/メモ.txt", "/notes/\xFF", "/notes/a b.lkp"};
  EXPECT_EQ(paths_with_text_form(dropped), (std::vector<std::string>{"/notes/メモ.txt", "/notes/a b.lkp"}));
}

}  // namespace
}  // namespace larkspen
