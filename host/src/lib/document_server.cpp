/*
 * Turns a request path into a stored document and an HTTP response. The path loses one trailing
 * slash, is percent-decoded and is then tried against the table under several keys. serve()
 * decompresses the match and labels it, while resolve() stops at the table entry; both share
 * lookup(), so they agree on which document a path means. The table is only viewed, so its storage
 * must outlive the server.
 */
#include "document_server.hpp"

#include <array>
#include <optional>

#include "brotli_decoder.hpp"
#include "content_type.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view normalised_path(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  return request_path;
}

}  // namespace

std::string percent_decode_lossy(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // An escape needs two characters after the percent sign: "%41" gives 4 * 16 + 1 = 65, "A". A
    // cut-off or non-hex escape such as "%4" or "%zz" is kept literally.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += path[i];
  }
  // Converted only once all bytes are gathered, because one character may span several escapes, as
  // in "%C3%A9".
  return to_utf8_lossy(bytes);
}

DocumentServer::DocumentServer(std::span<const StoredDocument> table, std::string origin)
    : table_(table), origin_(std::move(origin)) {}

const StoredDocument* DocumentServer::resolve(std::string_view request_path) const {
  return lookup(percent_decode_lossy(normalised_path(request_path)));
}

const StoredDocument* DocumentServer::lookup(const std::string& decoded) const {
  // The first character is dropped as the leading slash, so callers pass a path that starts with
  // one, or an empty one, which is what "/" becomes.
  const std::string name = decoded.empty() ? "index.html" : decoded.substr(1);
  // Order matters, as the first key found wins: "/help" tries "/help", "/help.html",
  // "/help/index.html", then the start page.
  const std::array candidates = {"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                 std::string("/index.html")};
  for (const auto& key : candidates)
    if (const auto* doc = find_document(table_, key)) return doc;
  return nullptr;
}

HttpResponse DocumentServer::serve(std::string_view request_path) const {
  HttpResponse response;
  const std::string decoded = percent_decode_lossy(normalised_path(request_path));
  const auto* doc = lookup(decoded);
  std::optional<std::string> body = doc ? brotli_decompress(doc->compressed) : std::nullopt;
  if (!body) {
    // Only a damaged build gets here: say so instead of serving garbage.
    response.status = 500;
    response.content_type = "text/plain";
    response.body = "damaged page document";
  } else {
    response.content_type = content_type_for(decoded, *body);
    response.body = std::move(*body);
  }
  response.headers = {{"Content-Type", response.content_type}, {"Access-Control-Allow-Origin", origin_}};
  return response;
}

}  // namespace larkspen
