/*
 * Compares the table of brotli-compressed documents with the source files listed in a manifest,
 * then checks that the decoder rejects bad input. The manifest's path is fixed at compile time by
 * a macro, and both it and the sources must still be readable when the tests run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "brotli_decoder.hpp"
#include "document_table.hpp"

namespace larkspen {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Records a failure but does not stop; an unopened file then reads as an empty string.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// key -> source file, as written by the embedder next to the table.
std::vector<std::pair<std::string, std::string>> manifest() {
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream lines(read_file(LARKSPEN_DOCUMENT_MANIFEST));
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first tab. Without one, both halves are the whole line, because npos + 1 wraps
    // to 0.
    const auto tab = line.find('\t');
    entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return entries;
}

TEST(StoredDocuments, EveryDocumentDecompressesToItsSourceBytes) {
  const auto entries = manifest();
  // With distinct keys, equal counts plus a successful lookup of each manifest key mean that the
  // table holds nothing unlisted.
  ASSERT_EQ(entries.size(), stored_documents().size());
  for (const auto& [key, source] : entries) {
    SCOPED_TRACE(key);
    const auto* doc = find_document(stored_documents(), key);
    ASSERT_NE(doc, nullptr);
    const auto body = brotli_decompress(doc->compressed);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, read_file(source));
  }
}

TEST(StoredDocuments, HoldsThePageSkeletonUnderSlashKeys) {
  std::set<std::string> keys;
  for (const auto& doc : stored_documents()) {
    EXPECT_EQ(doc.key.front(), '/');
    keys.emplace(doc.key);
  }
  // A minimum, not the full list: further documents in the table do not fail this.
  for (const char* key : {"/index.html", "/css/fonts.css", "/css/global.css", "/css/tab.css", "/css/toolbar.css",
                          "/css/edit.css", "/js/app.js", "/favicon.png", "/vendor/fontawesome/css/all.min.css",
                          "/vendor/fontawesome/webfonts/fa-solid-900.woff2"})
    EXPECT_TRUE(keys.count(key)) << key;
}

TEST(StoredDocuments, IncompressibleDataIsStoredNearlyVerbatim) {
  // A woff2 font is already brotli inside: the stored stream must not grow
  // beyond a few bytes of framing.
  const auto* font = find_document(stored_documents(), "/vendor/fontawesome/webfonts/fa-solid-900.woff2");
  ASSERT_NE(font, nullptr);
  const auto body = brotli_decompress(font->compressed);
  ASSERT_TRUE(body);
  // An allowance in bytes, not a ratio: a font of 1000 bytes may take up to 1016 when stored.
  EXPECT_LE(font->compressed.size(), body->size() + 16);
}

TEST(BrotliDecoder, RejectsDamagedAndTruncatedStreams) {
  const auto* doc = find_document(stored_documents(), "/index.html");
  ASSERT_NE(doc, nullptr);
  // The first half is a sound beginning that just stops early, so the decoder must report failure
  // instead of returning what it has so far.
  const auto truncated = doc->compressed.first(doc->compressed.size() / 2);
  EXPECT_FALSE(brotli_decompress(truncated));
  const unsigned char garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(brotli_decompress(garbage));
}

}  // namespace
}  // namespace larkspen
