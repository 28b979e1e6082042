#pragma once

#include <span>
#include <string_view>

namespace larkspen {

// One page document as compiled into the program: its key (the path below
// the origin, always starting with "/") and its brotli-compressed bytes.
struct StoredDocument {
  std::string_view key;
  std::span<const unsigned char> compressed;
};

// The generated tables, sorted by key: the page documents, and the scripts
// the host places in every page before the page's own.
std::span<const StoredDocument> stored_documents();
std::span<const StoredDocument> bridge_scripts();

// Exact, case-sensitive lookup in a table sorted by key.
const StoredDocument* find_document(std::span<const StoredDocument> table, std::string_view key);

}  // namespace larkspen
