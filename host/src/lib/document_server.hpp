#pragma once

#include <span>
#include <string>
#include <string_view>

#include "document_table.hpp"
#include "http_response.hpp"

namespace larkspen {

// Percent-decodes a URL path; the decoded bytes are read as UTF-8 and every
// ill-formed sequence becomes U+FFFD.
std::string percent_decode_lossy(std::string_view path);

// Answers requests under the private origin from the compiled document table.
// Every path yields a document: names that match nothing get the start page.
class DocumentServer {
 public:
  DocumentServer(std::span<const StoredDocument> table, std::string origin);

  HttpResponse serve(std::string_view request_path) const;

  // The key that a request path resolves to (always present in the table
  // when the table holds "/index.html").
  const StoredDocument* resolve(std::string_view request_path) const;

 private:
  const StoredDocument* lookup(const std::string& decoded_path) const;

  std::span<const StoredDocument> table_;
  std::string origin_;
};

}  // namespace larkspen
