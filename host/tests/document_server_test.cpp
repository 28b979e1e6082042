/*
 * Checks how a request path turns into a served document: which stored key it resolves to, which
 * type and headers the answer carries, and whether the body is the expected one. The fixture
 * builds a server from the stored documents for each test and keeps the start page's body, with
 * which the fallback answers are compared. Two further tests call the percent decoder and the type
 * lookup directly, without a server, so a failure there points at that step alone.
 */
#include "document_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app_config.hpp"
#include "content_type.hpp"

namespace larkspen {
namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names are compared exactly, case included, and the first match wins. A missing header gives a
// marker text, so it cannot be confused with a header that is present but empty.
std::string header(const HttpResponse& r, std::string_view name) {
  for (const auto& [key, value] : r.headers)
    if (key == name) return value;
  return "<absent>";
}

class DocumentServerTest : public ::testing::Test {
 protected:
  DocumentServer server{stored_documents(), std::string(private_origin())};
  // Must stay below `server`: members are built in the order of their declaration, and this one
  // already asks the server for a page.
  std::string index_html = server.serve("/index.html").body;
};

struct ServeCase {
  const char* path;
  const char* expected_key;
  const char* content_type;
};

TEST_F(DocumentServerTest, ResolvesEachPathToItsDocumentAndType) {
  const ServeCase cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},                 // name + ".html"
      {"/no/such/document", "/index.html", "text/html"},      // start-page fallback
      {"/css/global.css", "/css/global.css", "text/css"},
      {"/css/global.css/", "/css/global.css", "text/css"},    // one trailing "/" dropped
      {"/js/app.js", "/js/app.js", "text/javascript"},
      {"/js%2Fapp.js", "/js/app.js", "text/javascript"},      // escaped key character
      {"/js/app%2Ejs", "/js/app.js", "text/javascript"},
      {"/favicon.png", "/favicon.png", "image/png"},
      {"/vendor/fontawesome/webfonts/fa-solid-900.woff2", "/vendor/fontawesome/webfonts/fa-solid-900.woff2",
       "font/woff2"},
      {"/Index.html", "/index.html", "text/html"},            // keys are case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto* doc = server.resolve(c.path);
    // A failed ASSERT leaves the test here, before the next line reads through a null pointer.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->key, c.expected_key);
    const auto response = server.serve(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.content_type);
  }
}

TEST_F(DocumentServerTest, EveryAnswerCarriesTheOriginAndNoPolicy) {
  for (const char* path : {"/", "/favicon.png", "/js/app.js", "/nothing"}) {
    SCOPED_TRACE(path);
    const auto response = server.serve(path);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "larkspen://localhost");
    EXPECT_EQ(header(response, "Content-Type"), response.content_type);
    EXPECT_EQ(header(response, "Content-Security-Policy"), "<absent>");
    // The exact count catches an extra header that no lookup by name above would notice.
    EXPECT_EQ(response.headers.size(), 2u);
  }
}

TEST_F(DocumentServerTest, FaviconIsServedByteExact) {
  const auto response = server.serve("/favicon.png");
  EXPECT_EQ(response.body, read_file(LARKSPEN_FAVICON));
  EXPECT_EQ(response.content_type, "image/png");
}

TEST_F(DocumentServerTest, FallbackAndRootServeTheStartDocument) {
  EXPECT_NE(index_html.find("<title>Larkspen</title>"), std::string::npos);
  EXPECT_EQ(server.serve("/").body, index_html);
  EXPECT_EQ(server.serve("/missing.css").body, index_html);
}

TEST(PercentDecode, DecodesUtf8AndReplacesIllFormedBytes) {
  // The last case gives two slashes: lower-case hex digits count, and a decoded slash is not
  // merged with the one before it. The bytes EF BF BD are U+FFFD, the replacement character, in
  // UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"/a%20b", "/a b"},
      {"/%E3%83%A1%E3%83%A2", "/メモ"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%E3%83", "/\xEF\xBF\xBD"},          // truncated sequence: one replacement
      {"/100%", "/100%"},                     // a lone "%" stays
      {"/%zz", "/%zz"},
      {"/%2f", "//"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(percent_decode_lossy(in), out);
  }
}

TEST(ContentType, SignatureFirstExceptForSvgThenExtension) {
  // Eight signature bytes and four of filler; there is no image behind them, so the type has to
  // come from the start of the body.
  const std::string png = "\x89PNG\r\n\x1A\n....";
  const struct {
    const char* path;
    std::string body;
    const char* type;
  } cases[] = {
      {"/favicon.png", png, "image/png"},
      {"/picture.css", png, "image/png"},         // the bytes win over the name
      {"/logo.svg", png, "image/svg+xml"},        // but never for ".svg"
      {"/a.css", "body{}", "text/css"},
      {"/a.html", "<p>", "text/html"},
      {"/a.js", "x", "text/javascript"},
      {"/a.json", "{}", "application/json"},
      {"/a.svg", "<svg/>", "image/svg+xml"},
      {"/a.ico", "x", "image/vnd.microsoft.icon"},
      {"/a.txt", "x", "text/plain"},
      {"/dir.d/name", "x", "text/html"},          // a dot in a folder is no extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(content_type_for(c.path, c.body), c.type);
  }
}

}  // namespace
}  // namespace larkspen
