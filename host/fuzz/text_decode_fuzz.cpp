// A text file's bytes, found to be in one of the encodings kept (the
// detector's guess, then a strict conversion) or refused. What is found
// is UTF-8 text that writes back to the same bytes, so that opening and
// saving a file changes nothing the user did not change.
#include <cstddef>
#include <cstdint>
#include <string>

#include "charset_guess.hpp"
#include "fuzz_check.hpp"
#include "iconv_convert.hpp"
#include "reference_utf8.hpp"
#include "text_encoding.hpp"

using namespace larkspen;

namespace {

bool has_c1_control(const std::string& text) {
  for (const char32_t c : fuzz::whatwg_decode(text))
    if (c >= 0x80 && c <= 0x9F) return true;
  return false;
}

// iconv's names for the stateless encodings, and a character at a time.
void check_characters(std::string_view bytes, const char* iconv_name) {
  std::string joined;
  const bool read = for_each_character(bytes, iconv_name, [&](std::string_view piece, char32_t) { joined += piece; });
  const Converted whole = convert_strictly(bytes, iconv_name, "UTF-8");
  FUZZ_REQUIRE(read == whole.ok);
  if (read) FUZZ_REQUIRE(joined == bytes);
  if (!whole.ok) FUZZ_REQUIRE(whole.bytes.empty() && whole.stopped_at <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  guess_charset(bytes);
  const auto decoded = decode_text(bytes);
  if (decoded) {
    const TextEncoding encoding = decoded->encoding;
    FUZZ_REQUIRE(fuzz::reference_valid_utf8(decoded->text));
    const bool unicode =
        encoding == TextEncoding::utf8 || encoding == TextEncoding::utf16le || encoding == TextEncoding::utf16be;
    if (!unicode) FUZZ_REQUIRE(!has_c1_control(decoded->text));
    // Found means it reads in that encoding when asked for by name too.
    const auto asked = decode_text_as(bytes, encoding);
    FUZZ_REQUIRE(asked && asked->text == decoded->text && asked->byte_forms == decoded->byte_forms);

    const EncodedText written = encode_text(decoded->text, encoding, decoded->byte_forms);
    FUZZ_REQUIRE(!written.unencodable);
    if (encoding == TextEncoding::iso2022jp) {
      // Its escapes may be written another way; the text may not.
      const auto back = decode_text_as(written.bytes, encoding);
      FUZZ_REQUIRE(back && back->text == decoded->text);
    } else {
      FUZZ_REQUIRE(written.bytes == bytes);
    }
  } else {
    FUZZ_REQUIRE(!fuzz::reference_valid_utf8(bytes));
  }
  check_characters(bytes, "CP932");
  check_characters(bytes, "EUC-JP");
  return 0;
}
