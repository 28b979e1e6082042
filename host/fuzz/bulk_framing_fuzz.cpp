// The bridge's body road: a request body read as it arrives, in pieces of
// any size, and the large strings taken out of and put back into the JSON.
// A body reads the same whatever its pieces; a malformed one is refused
// with a reason, never half taken; a request the page frames, and an
// answer the host frames, come back exactly as they were.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bulk_framing.hpp"
#include "fuzz_check.hpp"
#include "json_text.hpp"
#include "reference_utf8.hpp"

using namespace larkspen;

namespace {

struct Outcome {
  std::optional<FramedRequest> request;
  std::string error;
};

Outcome read_body(std::string_view body, const std::vector<size_t>& cuts) {
  FramedRequestReader reader;
  size_t at = 0;
  bool fed = true;
  for (const size_t cut : cuts) {
    if (cut < at || cut > body.size()) continue;
    fed = reader.feed(body.substr(at, cut - at));
    at = cut;
    if (!fed) break;
  }
  if (fed) fed = reader.feed(body.substr(at));
  if (!fed) {
    // Once refused, a body stays refused.
    FUZZ_REQUIRE(!reader.error().empty());
    FUZZ_REQUIRE(!reader.feed("x"));
  }
  Outcome outcome{reader.finish(), reader.error()};
  FUZZ_REQUIRE(outcome.request.has_value() == outcome.error.empty());
  if (!outcome.request) FUZZ_REQUIRE(outcome.error.starts_with("invalid request: "));
  return outcome;
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.request.has_value() != b.request.has_value()) return false;
  if (!a.request) return true;  // both refused; the reason may differ by where the fault showed
  return a.request->json == b.request->json && a.request->nonce == b.request->nonce &&
         a.request->blobs == b.request->blobs;
}

// What unpacking must give, worked out on a copy: a marker is an object
// whose one member is named by the nonce and holds a string's index.
nlohmann::json put_back(const nlohmann::json& value, const std::string& nonce, const std::vector<std::string>& blobs,
                        std::vector<bool>& taken, bool& sound) {
  if (nonce.empty() || !value.is_structured()) return value;
  if (value.is_object() && value.size() == 1 && value.begin().key() == nonce) {
    const auto& index = value.begin().value();
    if (!index.is_number_unsigned() || index.get<uint64_t>() >= blobs.size() || taken[index.get<size_t>()]) {
      sound = false;
      return value;
    }
    taken[index.get<size_t>()] = true;
    return blobs[index.get<size_t>()];
  }
  nlohmann::json out = value;
  auto item = out.begin();
  for (const auto& original : value) *item++ = put_back(original, nonce, blobs, taken, sound);
  return out;
}

void check_body(std::string_view body, FuzzedDataProvider& in) {
  std::vector<size_t> cuts;
  for (size_t at = 0; in.remaining_bytes() > 0 && cuts.size() < 64;) {
    at += in.ConsumeIntegralInRange<size_t>(0, 300);
    cuts.push_back(at);
  }
  const Outcome whole = read_body(body, {});
  const Outcome pieces = read_body(body, cuts);
  FUZZ_REQUIRE(same(whole, pieces));
  if (!whole.request) return;
  size_t total = 0;
  for (const auto& blob : whole.request->blobs) {
    FUZZ_REQUIRE(fuzz::reference_valid_utf8(blob));
    total += blob.size();
  }
  FUZZ_REQUIRE(total == body.size() - body.find('\n') - 1);

  // What the router does next: each marker takes the string it names, or
  // the request is refused; no string stands in two places.
  JsonParse parsed = parse_json_text(whole.request->json);
  if (!parsed.ok()) return;
  std::vector<bool> taken(whole.request->blobs.size());
  bool sound = true;
  const nlohmann::json expected = put_back(parsed.value, whole.request->nonce, whole.request->blobs, taken, sound);
  auto blobs = whole.request->blobs;
  const bool unpacked = unpack_large_strings(parsed.value, whole.request->nonce, blobs);
  FUZZ_REQUIRE(unpacked == sound);
  if (unpacked) FUZZ_REQUIRE(parsed.value == expected);
}

bool holds_key(const nlohmann::json& value, const std::string& key) {
  if (value.is_object() && value.contains(key)) return true;
  if (value.is_structured())
    for (const auto& item : value)
      if (holds_key(item, key)) return true;
  return false;
}

// Strings that start with '~' grow past the size that sends them beside
// the JSON, so that small inputs reach the large-string road.
void grow_marked_strings(nlohmann::json& value) {
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    if (text.starts_with('~'))
      while (text.size() < kLargeString) text += text;
  } else if (value.is_structured()) {
    for (auto& item : value) grow_marked_strings(item);
  }
}

std::string framed_request(const PackedJson& packed, const std::string& nonce) {
  nlohmann::json sizes = nlohmann::json::array();
  for (const auto& blob : packed.blobs) sizes.push_back(blob.size());
  std::string body = to_json_text({{"json", packed.json}, {"nonce", nonce}, {"sizes", sizes}}) + "\n";
  for (const auto& blob : packed.blobs) body += blob;
  return body;
}

void check_round_trip(std::string_view text, FuzzedDataProvider& in) {
  JsonParse parsed = parse_json_text(text);
  if (!parsed.ok()) return;
  nlohmann::json value = std::move(parsed.value);
  grow_marked_strings(value);
  // The page draws a fresh nonce for each request, so no data holds it.
  const std::string nonce = "nonce-" + std::to_string(in.ConsumeIntegral<uint32_t>());
  if (holds_key(value, nonce)) return;

  const PackedJson packed = pack_large_strings(value, nonce);
  const Outcome read = read_body(framed_request(packed, nonce), {1, 2, 100, 65536, 70000});
  FUZZ_REQUIRE(read.request);
  JsonParse request = parse_json_text(read.request->json);
  FUZZ_REQUIRE(request.ok());
  auto blobs = read.request->blobs;
  FUZZ_REQUIRE(unpack_large_strings(request.value, read.request->nonce, blobs));
  FUZZ_REQUIRE(request.value == value);

  // The answer's road: a header line, then the strings as pieces.
  const std::vector<std::string> pieces = frame_answer(Answer::ok(value), nonce);
  FUZZ_REQUIRE(!pieces.empty() && pieces[0].ends_with('\n'));
  JsonParse head = parse_json_text(std::string_view(pieces[0]).substr(0, pieces[0].size() - 1));
  FUZZ_REQUIRE(head.ok() && head.value["ok"] == true);
  FUZZ_REQUIRE(head.value["sizes"].size() + 1 == pieces.size());
  JsonParse answer = parse_json_text(head.value["json"].get<std::string>());
  FUZZ_REQUIRE(answer.ok());
  std::vector<std::string> answer_blobs(pieces.begin() + 1, pieces.end());
  FUZZ_REQUIRE(unpack_large_strings(answer.value, nonce, answer_blobs));
  FUZZ_REQUIRE(answer.value == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes steer where the body is cut; the rest is the body, and
  // also a request's JSON for the round trip.
  const size_t steer = std::min<size_t>(size, 8);
  const std::string_view body(reinterpret_cast<const char*>(data) + steer, size - steer);
  FuzzedDataProvider in(data, steer);
  check_body(body, in);
  FuzzedDataProvider again(data, steer);
  check_round_trip(body, again);
  return 0;
}
