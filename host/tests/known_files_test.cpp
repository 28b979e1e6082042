/*
 * Checks that the same bytes give the same digest however they arrive: as one string, in pieces
 * fed to update, or read back from disk by digest_file.
 */
#include <gtest/gtest.h>

#include "content_hash.hpp"
#include "file_io.hpp"
#include "known_files.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;

TEST(ContentHash, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  std::string text;
  // As 7 shares no factor with 256, the low byte runs through all 256 values before it repeats,
  // zero and the bytes above 127 included.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7);
  const uint64_t whole = content_hash(text);
  // 1000 bytes in steps of 13 leave a last piece of 12, and in steps of 999 a last piece of 1.
  for (size_t step : {size_t{1}, size_t{3}, size_t{8}, size_t{13}, size_t{999}}) {
    SCOPED_TRACE(step);
    ContentHash hash;
    for (size_t at = 0; at < text.size(); at += step) hash.update(std::string_view(text).substr(at, step));
    EXPECT_EQ(hash.digest(), whole);
  }
}

TEST(ContentHash, TellsApartContentsThatDifferByLittle) {
  const std::string base = R"j({"title":"メモ","content":"<p>一行目</p>"})j";
  std::string one_bit = base;
  one_bit[20] ^= 1;
  std::string swapped = base;
  std::swap(swapped[0], swapped[8]);
  // The added zero byte tests that length counts even when the extra content is zero.
  for (const std::string& other : {one_bit, swapped, base + '\0', base.substr(1), std::string()}) {
    EXPECT_NE(content_hash(other), content_hash(base)) << other;
  }
}

TEST(KnownFiles, DigestOfAFileOnDiskMatchesTheDigestOfWhatWasWritten) {
  TempFolder dir;
  std::string content(300000, 'x');
  content += "終わり";
  ASSERT_TRUE(save_file(dir / "note.lkp", content).ok());
  const auto digest = digest_file(dir / "note.lkp");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size, content.size());
  EXPECT_EQ(digest->hash, content_hash(content));
  EXPECT_FALSE(digest_file(dir / "missing.lkp"));
}

}  // namespace
}  // namespace larkspen
