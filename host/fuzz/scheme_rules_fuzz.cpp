// The private scheme's judgement of a request by its method and URI, as
// the engine hands them over: only the origin's own paths are served, only
// GET and HEAD fetch documents, only POST to the bridge reaches it, and no
// path that holds NUL (as it is or once decoded) goes any further.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document_server.hpp"
#include "document_table.hpp"
#include "fuzz_check.hpp"
#include "reference_utf8.hpp"
#include "scheme_rules.hpp"

using namespace larkspen;

namespace {

constexpr std::string_view kOrigin = "larkspen://localhost";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool decodes_to_nul(std::string_view path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\0') return true;
    if (path[i] == '%' && i + 2 < path.size() && hex_digit(path[i + 1]) == 0 && hex_digit(path[i + 2]) == 0)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // "METHOD\nURI"; a URI without the origin in front is tried both as it is
  // and on the origin, so that most inputs reach the path rules.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string_view method = line == std::string_view::npos ? "GET" : input.substr(0, line);
  const std::string_view rest = line == std::string_view::npos ? input : input.substr(line + 1);
  static const DocumentServer server(stored_documents(), std::string(kOrigin));

  for (const std::string& uri : {std::string(rest), std::string(kOrigin) + std::string(rest)}) {
    const SchemeVerdict verdict = judge_scheme_request(method, uri, kOrigin);
    using Route = SchemeVerdict::Route;
    if (verdict.route == Route::Refuse) {
      FUZZ_REQUIRE(verdict.refusal.status >= 400 && verdict.refusal.status < 500);
      FUZZ_REQUIRE(!verdict.refusal.body.empty());
      FUZZ_REQUIRE(verdict.refusal.content_type.starts_with("text/plain"));
      continue;
    }
    // Served: the URI is the origin, then its path, then at most a query
    // or fragment, and the path is what stands between them.
    const std::string_view after = std::string_view(uri).substr(kOrigin.size());
    FUZZ_REQUIRE(uri.starts_with(kOrigin));
    FUZZ_REQUIRE(verdict.path.starts_with('/'));
    FUZZ_REQUIRE(verdict.path.find_first_of("?#") == std::string::npos);
    FUZZ_REQUIRE(after.starts_with(verdict.path) || (verdict.path == "/" && (after.empty() || after[0] == '?' || after[0] == '#')));
    FUZZ_REQUIRE(!decodes_to_nul(verdict.path));
    FUZZ_REQUIRE((verdict.route == Route::Bridge) == (verdict.path == kBridgePath));
    if (verdict.route == Route::Bridge) FUZZ_REQUIRE(method == "POST");
    if (verdict.route == Route::Document) FUZZ_REQUIRE(method == "GET");
    if (verdict.route == Route::DocumentHead) FUZZ_REQUIRE(method == "HEAD");
    if (verdict.route != Route::Bridge) {
      // Every path the scheme serves names a document (the page's own
      // index stands for names it does not hold), and its name is text.
      FUZZ_REQUIRE(server.resolve(verdict.path) != nullptr);
      FUZZ_REQUIRE(fuzz::reference_valid_utf8(percent_decode_lossy(verdict.path)));
    }
  }
  return 0;
}
