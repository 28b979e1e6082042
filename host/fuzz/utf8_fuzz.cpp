// The UTF-8 check that guards every string the page hands over, whole and
// in pieces as a body arrives, and the lossy form used for messages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "reference_utf8.hpp"
#include "utf8.hpp"

using namespace larkspen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t faults = 0;
  const std::u32string decoded = fuzz::whatwg_decode(bytes, &faults);
  const bool valid = faults == 0;
  FUZZ_REQUIRE(is_valid_utf8(bytes) == valid);

  // The lossy form is what the WHATWG decoder makes of the bytes.
  const std::string lossy = to_utf8_lossy(bytes);
  FUZZ_REQUIRE(lossy == fuzz::encode_utf8(decoded));
  FUZZ_REQUIRE(is_valid_utf8(lossy));
  if (valid) FUZZ_REQUIRE(lossy == bytes);

  // Any cut: the checked prefix of what has arrived is well formed and ends
  // on a character boundary; a fault is reported only where the whole text
  // has one, and text that is whole and sound is never held back.
  bool ill_formed = false;
  const size_t whole = utf8_checked_prefix(bytes, ill_formed);
  FUZZ_REQUIRE(whole <= bytes.size());
  FUZZ_REQUIRE((whole == bytes.size()) == valid);
  const size_t step = bytes.size() / 64 + 1;  // every cut of short inputs, some of long ones
  for (size_t cut = 0; cut <= bytes.size(); cut += cut + 8 >= bytes.size() ? 1 : step) {
    const std::string_view head = bytes.substr(0, cut);
    bool head_ill_formed = false;
    const size_t checked = utf8_checked_prefix(head, head_ill_formed);
    FUZZ_REQUIRE(checked <= cut);
    FUZZ_REQUIRE(fuzz::reference_valid_utf8(head.substr(0, checked)));
    if (head_ill_formed) FUZZ_REQUIRE(!valid);
    // What is held back is at most the start of one character.
    if (!head_ill_formed) FUZZ_REQUIRE(cut - checked < 4);
    if (valid) FUZZ_REQUIRE(!head_ill_formed);
  }
  return 0;
}
