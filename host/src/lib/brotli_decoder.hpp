#pragma once

#include <optional>
#include <span>
#include <string>

namespace larkspen {

// Decodes one complete brotli stream. Returns nothing when the stream is
// damaged or truncated.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace larkspen
