/*
 * Takes large strings out of a JSON tree before it becomes text, and puts them back into a parsed
 * tree. Both directions walk the tree recursively and agree through the nonce: a moved string
 * becomes an object with that single key, whose value is the string's place in the blob list.
 */
#include "bridge_packing.hpp"

#include "json_text.hpp"

namespace larkspen {

namespace {

void pack(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs) {
  if (value.is_string() && value.get_ref<const std::string&>().size() >= kBlobThreshold) {
    blobs.push_back(std::move(value.get_ref<std::string&>()));
    // The index is taken after the push, so the first moved string gets 0.
    value = nlohmann::json{{nonce, blobs.size() - 1}};
  } else if (value.is_structured()) {
    for (auto& item : value) pack(item, nonce, blobs);
  }
}

bool is_marker(const nlohmann::json& value, const std::string& nonce) {
  return value.is_object() && value.size() == 1 && value.contains(nonce);
}

}  // namespace

PackedJson pack_large_strings(nlohmann::json value, const std::string& nonce) {
  PackedJson packed;
  // Without a nonce no marker could be recognised later, so every string stays in the JSON.
  if (!nonce.empty()) pack(value, nonce, packed.blobs);
  packed.json = to_json_text(value);
  return packed;
}

bool unpack_large_strings(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs) {
  if (nonce.empty() || !value.is_structured()) return true;
  if (is_marker(value, nonce)) {
    const auto& index = value[nonce];
    if (!index.is_number_unsigned() || index.get<size_t>() >= blobs.size()) return false;
    value = std::move(blobs[index.get<size_t>()]);
    return true;
  }
  for (auto& item : value)
    if (!unpack_large_strings(item, nonce, blobs)) return false;
  return true;
}

}  // namespace larkspen
