/*
 * Checks the framing that carries large strings beside a message's JSON instead of inside it.
 * Incoming bodies go through FramedRequestReader: a JSON header line with json, nonce and sizes,
 * then the strings' bytes end to end, fed in pieces and concluded by finish(). Answers take the
 * opposite way through frame_answer. The LargeStrings tests cover the swap itself, where a string
 * leaves the JSON for a marker object keyed by the nonce and is put back by its index.
 */
#include "bulk_framing.hpp"

#include <gtest/gtest.h>

#include "json_text.hpp"

namespace larkspen {
namespace {

std::string body(const std::string& header, const std::vector<std::string>& blobs) {
  std::string text = header + "\n";
  for (const auto& blob : blobs) text += blob;
  return text;
}

// Feeds the body in pieces of `step` bytes, as a stream might hand it over.
std::optional<FramedRequest> read_in_pieces(const std::string& text, size_t step, std::string* error = nullptr) {
  FramedRequestReader reader;
  // A refused piece ends the feeding, but finish() is still called: it then gives no request, and
  // error() holds the reason. A `step` of 0 would never advance.
  for (size_t at = 0; at < text.size(); at += step)
    if (!reader.feed(std::string_view(text).substr(at, step))) break;
  auto request = reader.finish();
  if (error) *error = reader.error();
  return request;
}

TEST(BulkFraming, ARequestReadsTheSameWhateverSizeItsPiecesArrive) {
  const std::string big(100000, 'a');
  const std::string wide = "日本語\n{\"n\":0}";  // newlines and markers inside data are only data
  // Sizes count bytes: `wide` takes 17, of which 9 are its three characters, 1 the newline and 7
  // the marker. The size 0 must give an empty string in its own place, not shift the third one.
  const std::string header = R"({"json":"{\"cmd\":\"save\"}","nonce":"n","sizes":[100000,0,)" +
                             std::to_string(wide.size()) + "]}";
  const std::string text = body(header, {big, "", wide});
  // At 1 byte a piece, every three-byte character is split over three pieces; the last step hands
  // over the whole body at once.
  for (size_t step : {size_t{1}, size_t{7}, size_t{4096}, text.size()}) {
    SCOPED_TRACE(step);
    auto request = read_in_pieces(text, step);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->json, R"({"cmd":"save"})");
    EXPECT_EQ(request->nonce, "n");
    EXPECT_EQ(request->blobs, (std::vector<std::string>{big, "", wide}));
  }
}

// Each `error` is a part of the expected message. The escape \xFF ends its literal before "b",
// which would otherwise be read as a further hex digit. With sizes 2 and 1, string 0 ends inside a
// three-byte character and is refused for it, whatever bytes string 1 holds.
TEST(BulkFraming, MalformedBodiesAreRefusedWithAReason) {
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"no header line", R"({"json":"{}","nonce":"n","sizes":[]})", "ends inside its header"},
      {"header not JSON", "{json}\n", "header:"},
      {"header without sizes", R"({"json":"{}","nonce":"n"})" "\n", "needs json, nonce and sizes"},
      {"negative size", R"({"json":"{}","nonce":"n","sizes":[-1]})" "\n", "not a byte count"},
      {"short data", R"({"json":"{}","nonce":"n","sizes":[5]})" "\nabc", "ends before its data"},
      {"extra data", R"({"json":"{}","nonce":"n","sizes":[1]})" "\nabc", "more bytes than"},
      {"huge declared size", R"({"json":"{}","nonce":"n","sizes":[1000000000000000]})" "\nabc", "larger than"},
      {"sizes adding up past the bound", R"({"json":"{}","nonce":"n","sizes":[1073741824,1]})" "\nabc", "larger than"},
      {"declared size not sent", R"({"json":"{}","nonce":"n","sizes":[1000000]})" "\nabc", "ends before"},
      {"a number beyond a double", R"({"json":"{}","nonce":"n","sizes":[1e999]})" "\n", "header: number overflow"},
      {"ill-formed UTF-8", R"({"json":"{}","nonce":"n","sizes":[3]})" "\na\xFF" "b", "string 0 is not UTF-8"},
      {"a character cut off at the end of its string", R"({"json":"{}","nonce":"n","sizes":[2,1]})" "\n\xE6\x97" "a",
       "string 0 is not UTF-8"},
      {"a surrogate", R"({"json":"{}","nonce":"n","sizes":[3]})" "\n\xED\xA0\x80", "string 0 is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(read_in_pieces(c.text, 2, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.rfind("invalid request: ", 0), 0u);
  }
}

TEST(BulkFraming, AHeaderCannotMakeTheHostReserveOrWaitForWhatNeverComes) {
  // Six hundred thousand sizes once made the UI thread reserve memory for
  // each, for minutes, and then fail to allocate.
  std::string sizes;
  // Makes a header line of about 4.8 million bytes (600,000 times 8). The exact message below
  // shows that the number of strings refuses it, not the line's length or the sum of the sizes.
  for (int i = 0; i < 600000; ++i) sizes += (i ? ",1000000" : "1000000");
  std::string error;
  EXPECT_FALSE(read_in_pieces(R"({"json":"{}","nonce":"n","sizes":[)" + sizes + "]}\n", 1 << 20, &error));
  EXPECT_EQ(error, "invalid request: more than 1024 strings");

  // A header line that never ends is not kept growing.
  FramedRequestReader reader;
  // Spaces without a newline, up to 32 MiB in all: the limit on the line must lie below that, yet
  // above the 4.8 million bytes used before.
  const std::string piece(1 << 20, ' ');
  bool accepted = true;
  for (int i = 0; i < 32 && accepted; ++i) accepted = reader.feed(piece);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(reader.error(), "invalid request: the header line is too long");
}

TEST(BulkFraming, AnAnswerPutsItsLargeStringsAfterTheHeaderLine) {
  // Exactly kLargeString bytes, so a string of that very length already counts as large.
  const std::string big(kLargeString, 'z');
  auto pieces = frame_answer(Answer::ok({{"content", big}, {"path", "/n.lkp"}}), "m");
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(pieces[0].back(), '\n');
  // The header's `json` is itself JSON text held in a string, so it is compared as text; {"m":0}
  // in it stands for string 0 under the nonce "m".
  const auto head = parse_json_text(std::string_view(pieces[0]).substr(0, pieces[0].size() - 1)).value;
  EXPECT_EQ(head["ok"], true);
  EXPECT_EQ(head["json"], R"({"content":{"m":0},"path":"/n.lkp"})");
  EXPECT_EQ(head["sizes"], nlohmann::json::array({big.size()}));
  EXPECT_EQ(pieces[1], big);

  auto failure = frame_answer(Answer::error(protocol::error::invalid_path, "Invalid file path"), "m");
  ASSERT_EQ(failure.size(), 1u);
  const nlohmann::json value = {{"code", protocol::error::invalid_path}, {"message", "Invalid file path"}};
  EXPECT_EQ(failure[0],
            to_json_text({{"json", to_json_text(value)}, {"ok", false}, {"sizes", nlohmann::json::array()}}) + "\n");
}

TEST(LargeStrings, LargeStringsTravelBesideTheJsonAndComeBackInPlace) {
  const std::string big(kLargeString, 'x');
  const std::string small = "短い";
  nlohmann::json value = {{"data", {{"content", big}, {"title", small}}}, {"list", {big, 1}}, {"success", true}};
  const nlohmann::json original = value;

  PackedJson packed = pack_large_strings(value, "n-1");
  // Equal strings are not merged: `big` occurs twice and gives two blobs. nlohmann::json sorts its
  // keys, so "data" gets index 0 and "list" index 1.
  ASSERT_EQ(packed.blobs.size(), 2u);
  EXPECT_LT(packed.json.size(), 200u);
  EXPECT_EQ(packed.json, R"({"data":{"content":{"n-1":0},"title":"短い"},"list":[{"n-1":1},1],"success":true})");

  nlohmann::json back = parse_json_text(packed.json).value;
  ASSERT_TRUE(unpack_large_strings(back, "n-1", packed.blobs));
  EXPECT_EQ(back, original);
}

TEST(LargeStrings, MarkersNeedTheRequestsNonceAndAnExistingBlob) {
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
      {R"({"data":{"n":0},"copy":{"n":0}})", "n", false, ""},  // one string, two places: the second would be empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A fresh copy for each case, since unpacking may empty the strings it puts in place.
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
