// The strict JSON reader that takes every request, note file and draft
// header, and the writer of every answer: the reader never throws, and
// whatever it accepts the writer writes as one line that reads back equal.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "json_text.hpp"
#include "reference_utf8.hpp"

using namespace larkspen;

namespace {

// Written text is one line of printable JSON: the framed answer's header
// ends at its first line feed.
bool is_one_line(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void check_written(const nlohmann::json& value, bool exact) {
  const std::string written = to_json_text(value);
  FUZZ_REQUIRE(fuzz::reference_valid_utf8(written));
  FUZZ_REQUIRE(is_one_line(written));
  const JsonParse again = parse_json_text(written);
  FUZZ_REQUIRE(again.ok());
  // Keys that are not UTF-8 may meet as one once replaced, so only an
  // exact value is sure to be written the same way twice.
  if (!exact) return;
  FUZZ_REQUIRE(again.value == value);
  FUZZ_REQUIRE(to_json_text(again.value) == written);
}

int depth_of(const nlohmann::json& value) {
  int deepest = 0;
  if (value.is_structured())
    for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
  return value.is_structured() ? deepest + 1 : 0;
}

// A value no reader made: strings of any bytes, doubles of any bits. The
// writer must still write JSON, which is exact when every string is UTF-8
// and every number finite.
nlohmann::json made_value(FuzzedDataProvider& in, int depth, bool& exact) {
  switch (depth > 6 ? in.ConsumeIntegralInRange(0, 4) : in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return in.ConsumeIntegral<int64_t>();
    case 3: {
      const double d = in.ConsumeFloatingPoint<double>();
      exact = exact && std::isfinite(d);
      return d;
    }
    case 4: {
      std::string text = in.ConsumeRandomLengthString(64);
      exact = exact && fuzz::reference_valid_utf8(text);
      return text;
    }
    case 5: {
      nlohmann::json array = nlohmann::json::array();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) array.push_back(made_value(in, depth + 1, exact));
      return array;
    }
    default: {
      nlohmann::json object = nlohmann::json::object();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        std::string key = in.ConsumeRandomLengthString(16);
        exact = exact && fuzz::reference_valid_utf8(key);
        object[key] = made_value(in, depth + 1, exact);
      }
      return object;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  JsonParse parsed;
  try {
    parsed = parse_json_text(text);
  } catch (...) {
    FUZZ_REQUIRE(!"the reader threw");
  }
  if (parsed.ok()) {
    FUZZ_REQUIRE(fuzz::reference_valid_utf8(text));
    FUZZ_REQUIRE(!text.starts_with("\xEF\xBB\xBF"));
    FUZZ_REQUIRE(depth_of(parsed.value) <= kMaxJsonNesting);
    check_written(parsed.value, true);
  } else {
    FUZZ_REQUIRE(!parsed.error.empty());
    FUZZ_REQUIRE(parsed.value.is_null());
  }

  FuzzedDataProvider in(data, size);
  bool exact = true;
  const nlohmann::json made = made_value(in, 0, exact);
  check_written(made, exact);
  return 0;
}
