// A text tab's content written back in its file's encoding, with the
// forms the file was read with as the page hands them back (which it may
// have garbled). Either every character is written as itself, so the
// bytes read back as the text, or the first one that cannot be is named
// and nothing is written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "reference_utf8.hpp"
#include "text_encoding.hpp"

using namespace larkspen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto encoding = static_cast<TextEncoding>(in.ConsumeIntegralInRange(0, 6));
  const std::string forms = in.ConsumeBool() ? in.ConsumeRandomLengthString(128) : std::string();
  const std::string text = in.ConsumeRemainingBytesAsString();
  // The page's text comes through JSON, so it is UTF-8.
  if (!fuzz::reference_valid_utf8(text)) return 0;

  const EncodedText written = encode_text(text, encoding, forms);
  if (written.unencodable) {
    FUZZ_REQUIRE(written.bytes.empty());
    const std::u32string character = fuzz::whatwg_decode(*written.unencodable);
    FUZZ_REQUIRE(character.size() == 1 && fuzz::reference_valid_utf8(*written.unencodable));
    FUZZ_REQUIRE(text.find(*written.unencodable) != std::string::npos);
    return 0;
  }
  const auto back = decode_text_as(written.bytes, encoding);
  FUZZ_REQUIRE(back);
  FUZZ_REQUIRE(back->text == text);
  if (encoding == TextEncoding::utf16le) FUZZ_REQUIRE(written.bytes.starts_with("\xFF\xFE"));
  if (encoding == TextEncoding::utf16be) FUZZ_REQUIRE(written.bytes.starts_with("\xFE\xFF"));
  return 0;
}
