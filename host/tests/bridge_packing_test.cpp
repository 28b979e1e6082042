/*
 * Checks how large strings leave a JSON value and return to it. pack_large_strings puts a marker,
 * an object of the nonce and a blob number, where each large string stood; unpack_large_strings
 * swaps the markers back for the blobs.
 */
#include "bridge_packing.hpp"

#include <gtest/gtest.h>

#include "json_text.hpp"

namespace larkspen {
namespace {

TEST(BridgePacking, LargeStringsTravelBesideTheJsonAndComeBackInPlace) {
  // Exactly kBlobThreshold bytes: the bound itself already counts as large.
  const std::string big(kBlobThreshold, 'x');
  const std::string small = "短い";
  nlohmann::json value = {{"data", {{"content", big}, {"title", small}}}, {"list", {big, 1}}, {"success", true}};
  // Copied before packing, so the final comparison holds whatever packing does to value.
  const nlohmann::json original = value;

  PackedJson packed = pack_large_strings(value, "n-1");
  ASSERT_EQ(packed.blobs.size(), 2u);
  EXPECT_LT(packed.json.size(), 200u);
  // Object keys are kept sorted, so "data" comes before "list" and its string gets number 0.
  EXPECT_EQ(packed.json, R"({"data":{"content":{"n-1":0},"title":"短い"},"list":[{"n-1":1},1],"success":true})");

  nlohmann::json back = parse_json_text(packed.json).value;
  ASSERT_TRUE(unpack_large_strings(back, "n-1", packed.blobs));
  EXPECT_EQ(back, original);
}

TEST(BridgePacking, MarkersNeedTheRequestsNonceAndAnExistingBlob) {
  std::vector<std::string> blobs = {"payload"};
  const struct {
    const char* json;
    const char* nonce;
    bool ok;
    const char* result;
  } cases[] = {
      {R"({"path":"a","data":{"n":0}})", "n", true, R"({"data":"payload","path":"a"})"},
      {R"({"data":{"other":0}})", "n", true, R"({"data":{"other":0}})"},        // not ours: left alone
      {R"({"data":{"n":0,"x":1}})", "n", true, R"({"data":{"n":0,"x":1}})"},    // a marker has one member
      {R"({"data":{"n":0}})", "", true, R"({"data":{"n":0}})"},                 // no nonce, no markers
      {R"({"data":{"n":5}})", "n", false, ""},
      {R"({"data":{"n":"0"}})", "n", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A fresh copy for each case, so a blob moved out by one is there for the next.
    auto copy = blobs;
    nlohmann::json value = parse_json_text(c.json).value;
    EXPECT_EQ(unpack_large_strings(value, c.nonce, copy), c.ok);
    if (c.ok) {
      EXPECT_EQ(to_json_text(value), c.result);
    }
  }
}

}  // namespace
}  // namespace larkspen
