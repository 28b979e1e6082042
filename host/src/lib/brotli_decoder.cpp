/*
 * Decompresses one brotli stream into a string that starts at the input's size, or at 64 bytes if
 * that is larger, and doubles whenever it is full. All the input is handed over at once, so a
 * decoder that asks for more has met a truncated stream.
 */
#include "brotli_decoder.hpp"

#include <brotli/decode.h>

#include <memory>

namespace larkspen {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  // Start with the stored length as capacity and grow geometrically.
  std::string out(std::max<size_t>(compressed.size(), 64), '\0');
  size_t written = 0;
  const uint8_t* next_in = compressed.data();
  size_t avail_in = compressed.size();
  for (;;) {
    // Growing may move the buffer, so the output pointer and the room left are worked out again
    // from the written count on each pass.
    size_t avail_out = out.size() - written;
    auto* next_out = reinterpret_cast<uint8_t*>(out.data() + written);
    const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // trailing garbage
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // A 1000-byte input that expands to 3500 bytes goes through sizes 1000, 2000 and 4000, and
      // is then cut to 3500.
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // error, or input ended before the stream did
  }
}

}  // namespace larkspen
