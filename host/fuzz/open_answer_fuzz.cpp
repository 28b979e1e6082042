// A file opened from the dialog or by path: its name decides note or text,
// its bytes are anything. The answer is a note's value, a text with its
// encoding that writes back to the same bytes, or a refusal with a code;
// never a half-read file and never an exception.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "json_text.hpp"
#include "open_answer.hpp"
#include "reference_utf8.hpp"
#include "text_encoding.hpp"

using namespace larkspen;

namespace {

void check_text(const nlohmann::json& value, std::string_view bytes, std::optional<TextEncoding> wanted) {
  const std::string& text = value["txtContent"].get_ref<const std::string&>();
  FUZZ_REQUIRE(fuzz::reference_valid_utf8(text));
  const auto encoding = encoding_named(value["encoding"].get<std::string>());
  FUZZ_REQUIRE(encoding);
  if (wanted) FUZZ_REQUIRE(*encoding == *wanted);
  const std::string forms = value.contains("byteForms") ? value["byteForms"].get<std::string>() : std::string();
  const EncodedText written = encode_text(text, *encoding, forms);
  FUZZ_REQUIRE(!written.unencodable);
  // A save without an edit gives the file back; a UTF-16 file chosen by
  // name without its mark gains one.
  const bool utf16 = *encoding == TextEncoding::utf16le || *encoding == TextEncoding::utf16be;
  const std::string_view mark = *encoding == TextEncoding::utf16le ? "\xFF\xFE" : "\xFE\xFF";
  if (utf16 && !bytes.starts_with(mark))
    FUZZ_REQUIRE(written.bytes == std::string(mark) + std::string(bytes));
  else if (*encoding != TextEncoding::iso2022jp)
    FUZZ_REQUIRE(written.bytes == bytes);
  else
    FUZZ_REQUIRE(decode_text_as(written.bytes, *encoding).value_or(DecodedText{}).text == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPaths[] = {"/notes/a.lkp", "/notes/A.JSON", "/notes/a.txt", "/notes/README",
                                       "/notes/.profile", "/notes/a.TXT.lkp", "/notes/a.csv", "/notes/dir/"};
  FuzzedDataProvider in(data, size);
  const std::string path = in.PickValueInArray(kPaths);
  const int choice = in.ConsumeIntegralInRange(-1, 6);
  const auto wanted = choice < 0 ? std::nullopt : std::optional(static_cast<TextEncoding>(choice));
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  Answer answer;
  try {
    answer = open_file_answer(path, bytes, "identity", wanted);
  } catch (...) {
    FUZZ_REQUIRE(!"an open threw");
  }
  const nlohmann::json& value = answer.value;
  // Whatever it is, it goes to the page as JSON.
  FUZZ_REQUIRE(parse_json_text(to_json_text(value)).ok());
  if (!answer.success) {
    const std::string code = value["code"].get<std::string>();
    FUZZ_REQUIRE(code == protocol::error::not_decodable || code == protocol::error::not_utf8 ||
                 code == protocol::error::not_json);
    FUZZ_REQUIRE(!value["message"].get<std::string>().empty());
    if (code == protocol::error::not_json)
      FUZZ_REQUIRE(value.contains("details") == bytes.empty());
    return 0;
  }
  FUZZ_REQUIRE(value["success"] == true && value["path"] == path && value["identity"] == "identity");
  if (value.contains("data")) {
    FUZZ_REQUIRE(value["data"] == parse_json_text(bytes).value);
    FUZZ_REQUIRE(!value.contains("txtContent"));
  } else {
    check_text(value, bytes, wanted);
  }
  return 0;
}
