/*
 * Binary search for a key: an unsorted table can miss entries, and the pointer returned refers
 * into the caller's table.
 */
#include "document_table.hpp"

#include <algorithm>

namespace larkspen {

const StoredDocument* find_document(std::span<const StoredDocument> table, std::string_view key) {
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const StoredDocument& doc, std::string_view k) { return doc.key < k; });
  return it != table.end() && it->key == key ? &*it : nullptr;
}

}  // namespace larkspen
