/*
 * Sorts a request into a document, its headers, the bridge or a ready-made plain-text refusal. The
 * origin is checked first, then NUL bytes, then the bridge's path, and the method last, so a
 * foreign URI gets 403 whatever its method.
 */
#include "scheme_rules.hpp"

#include <optional>

#include "document_server.hpp"

namespace larkspen {

namespace {

// The verdict's route is left at its default, Refuse. `allow` is given with 405 answers, to list
// the methods the path takes.
SchemeVerdict refuse(int status, std::string message, std::string_view allow = {}) {
  SchemeVerdict verdict;
  verdict.refusal.status = status;
  verdict.refusal.content_type = "text/plain; charset=utf-8";
  verdict.refusal.headers = {{"Content-Type", verdict.refusal.content_type}, {"Cache-Control", "no-store"}};
  if (!allow.empty()) verdict.refusal.headers.emplace_back("Allow", std::string(allow));
  verdict.refusal.body = std::move(message);
  return verdict;
}

SchemeVerdict route(SchemeVerdict::Route to, std::string_view path) {
  SchemeVerdict verdict;
  verdict.route = to;
  verdict.path = std::string(path);
  return verdict;
}

// The path of a URI on `origin`, or nothing when the URI names another
// scheme, host, port or user.
std::optional<std::string_view> path_on_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string_view("/") : rest;
}

}  // namespace

SchemeVerdict judge_scheme_request(std::string_view method, std::string_view uri, std::string_view origin) {
  using Route = SchemeVerdict::Route;
  const auto path = path_on_origin(uri, origin);
  if (!path) return refuse(403, "request refused: only " + std::string(origin) + "/ is served");
  if (path->find('\0') != std::string_view::npos || percent_decode_lossy(*path).find('\0') != std::string::npos)
    return refuse(400, "bad request: the path holds NUL");
  // Compared before percent-decoding, so "/%2Ebridge" is not the bridge and is judged as a
  // document path.
  if (*path == kBridgePath) {
    if (method == "POST") return route(Route::Bridge, *path);
    return refuse(405, "the bridge takes POST requests only", "POST");
  }
  if (method == "GET") return route(Route::Document, *path);
  if (method == "HEAD") return route(Route::DocumentHead, *path);
  return refuse(405, "method not allowed: " + std::string(method), "GET, HEAD");
}

}  // namespace larkspen
