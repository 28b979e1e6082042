/*
 * Puts pairs of method and URI through judge_scheme_request and checks the verdict, which is
 * either a route with a path or a refusal with status, headers and body. One table holds requests
 * to accept and another those to refuse; each row goes through judge(), which always supplies
 * private_origin() as the origin. The tests share no state, so a new rule is covered by adding a
 * row.
 */
#include "scheme_rules.hpp"

#include <gtest/gtest.h>

#include "app_config.hpp"

namespace larkspen {
namespace {

using Route = SchemeVerdict::Route;

// The name must match exactly, case included, and the first match wins. A missing header gives
// "<absent>", so a row can demand that Allow is not sent.
std::string header(const HttpResponse& r, std::string_view name) {
  for (const auto& [key, value] : r.headers)
    if (key == name) return value;
  return "<absent>";
}

SchemeVerdict judge(std::string_view method, std::string_view uri) {
  return judge_scheme_request(method, uri, private_origin());
}

struct RouteCase {
  const char* method;
  const char* uri;
  Route route;
  // Expected without query or fragment, and with escapes left as they are: "/js/app.js?v=1#top"
  // gives "/js/app.js", and an empty path becomes "/".
  const char* path;
};

TEST(SchemeRules, ServesDocumentsByGetAndHeadAndTheBridgeByPost) {
  const RouteCase cases[] = {
      {"GET", "larkspen://localhost/index.html", Route::Document, "/index.html"},
      {"GET", "larkspen://localhost/", Route::Document, "/"},
      {"GET", "larkspen://localhost", Route::Document, "/"},
      {"GET", "larkspen://localhost/js/app.js?v=1#top", Route::Document, "/js/app.js"},
      {"GET", "larkspen://localhost?q", Route::Document, "/"},
      {"GET", "larkspen://localhost/index.html%2500.png", Route::Document, "/index.html%2500.png"},  // "%00" text
      {"HEAD", "larkspen://localhost/styles.css", Route::DocumentHead, "/styles.css"},
      {"POST", "larkspen://localhost/.bridge", Route::Bridge, "/.bridge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.uri);
    const auto verdict = judge(c.method, c.uri);
    EXPECT_EQ(verdict.route, c.route);
    EXPECT_EQ(verdict.path, c.path);
  }
}

struct RefusalCase {
  const char* method;
  const char* uri;
  int status;
  // Depends on the path, not on the method tried: "/.bridge" lists POST, even with "?x" behind it,
  // while document paths list GET and HEAD.
  const char* allow;
};

TEST(SchemeRules, RefusesOtherHostsNulPathsAndOtherMethodsInPlainText) {
  const RefusalCase cases[] = {
      // Another host, port, user or scheme.
      {"GET", "larkspen://elsewhere/index.html", 403, "<absent>"},
      {"GET", "larkspen://localhost.example/index.html", 403, "<absent>"},
      {"GET", "larkspen://localhost:8080/index.html", 403, "<absent>"},
      {"GET", "larkspen://user@localhost/index.html", 403, "<absent>"},
      {"GET", "larkspen://LOCALHOST/index.html", 403, "<absent>"},
      {"GET", "larkspen:///index.html", 403, "<absent>"},
      {"GET", "other://localhost/index.html", 403, "<absent>"},
      {"POST", "larkspen://elsewhere/.bridge", 403, "<absent>"},
      // NUL, escaped or not, wherever it sits; the bridge's path too.
      {"GET", "larkspen://localhost/index.html%00.png", 400, "<absent>"},
      {"GET", "larkspen://localhost/%00", 400, "<absent>"},
      {"HEAD", "larkspen://localhost/js/%00/app.js", 400, "<absent>"},
      {"POST", "larkspen://localhost/.bridge%00", 400, "<absent>"},
      // Methods.
      {"PUT", "larkspen://localhost/index.html", 405, "GET, HEAD"},
      {"POST", "larkspen://localhost/index.html", 405, "GET, HEAD"},
      {"DELETE", "larkspen://localhost/", 405, "GET, HEAD"},
      {"OPTIONS", "larkspen://localhost/index.html", 405, "GET, HEAD"},
      {"get", "larkspen://localhost/index.html", 405, "GET, HEAD"},  // methods are case-sensitive
      {"", "larkspen://localhost/index.html", 405, "GET, HEAD"},
      {"GET", "larkspen://localhost/.bridge", 405, "POST"},
      {"HEAD", "larkspen://localhost/.bridge", 405, "POST"},
      {"PUT", "larkspen://localhost/.bridge?x", 405, "POST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.uri);
    const auto verdict = judge(c.method, c.uri);
    // Ends the whole test at the first row not refused, since the checks below read the refusal.
    ASSERT_EQ(verdict.route, Route::Refuse);
    EXPECT_EQ(verdict.refusal.status, c.status);
    EXPECT_EQ(verdict.refusal.content_type, "text/plain; charset=utf-8");
    // The type is held both as a field and as a header, and the two must agree.
    EXPECT_EQ(header(verdict.refusal, "Content-Type"), verdict.refusal.content_type);
    EXPECT_EQ(header(verdict.refusal, "Allow"), c.allow);
    EXPECT_FALSE(verdict.refusal.body.empty());
  }
}

TEST(SchemeRules, ARawNulIsRefusedLikeAnEscapedOne) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length. A plain literal would be cut at the NUL, leaving
  // "/index.html", an ordinary document that is served.
  EXPECT_EQ(judge("GET", "larkspen://localhost/index.html\0.png"sv).refusal.status, 400);
}

}  // namespace
}  // namespace larkspen
