#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace larkspen {

// Large strings cross the bridge as raw UTF-8 byte arrays beside a small JSON
// text, so that neither side escapes or parses megabytes of JSON on its main
// thread. In the JSON a moved string stands as {"<nonce>": index}; the nonce
// is chosen by the page for each request, so no data can forge a marker.
inline constexpr size_t kBlobThreshold = 64 * 1024;

struct PackedJson {
  std::string json;
  std::vector<std::string> blobs;
};

// Moves every string of at least kBlobThreshold bytes out of `value`.
PackedJson pack_large_strings(nlohmann::json value, const std::string& nonce);

// Puts the byte arrays back where the markers stand. False when a marker
// names no blob.
bool unpack_large_strings(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs);

}  // namespace larkspen
