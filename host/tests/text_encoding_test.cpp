#include "text_encoding.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "command_handler.hpp"
#include "fakes.hpp"
#include "json_text.hpp"
#include "protocol_names.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
using nlohmann::json;
namespace command = protocol::command;
namespace error = protocol::error;
using namespace std::string_literals;

class TextEncodingsTest : public ::testing::Test {
 protected:
  std::pair<bool, json> call(std::string_view name, json args) {
    AnswerBox box;
    handler.handle(name, std::move(args), box.reply());
    EXPECT_TRUE(box.wait(ui)) << name;
    return {box.answer->success, box.answer->value};
  }

  FakeUi ui;
  FakeDialogs dialogs;
  SerialWorker io{ui};
  CommandHandler handler{{"/usr/bin/larkspen"}, dialogs, io, "Larkspen"};
  TempFolder dir;
};

// One small file per encoding: what it opens as, and what a few characters
// typed at its end add to its bytes. `foreign` is a character the encoding
// cannot hold (none for the Unicode ones).
struct EncodingCase {
  const char* what;
  std::string bytes;
  std::string_view encoding;
  std::string text;
  std::string typed;
  std::string typed_bytes;
  const char* foreign;
};

const EncodingCase kEncodings[] = {
    {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "メモ\r\n", protocol::encoding::utf8, "\uFEFFメモ\r\n", "追加😀",
     "追加😀", nullptr},
    {"UTF-16LE", "\xFF\xFE\xE1\x30\xE2\x30\x0D\x00\x0A\x00"s, protocol::encoding::utf16le, "メモ\r\n", "追加",
     "\xFD\x8F\xA0\x52", nullptr},
    {"UTF-16BE", "\xFE\xFF\x30\xE1\x30\xE2\x00\x0D\x00\x0A"s, protocol::encoding::utf16be, "メモ\r\n", "追加",
     "\x8F\xFD\x52\xA0", nullptr},
    // Half-width kana, an NEC symbol, and 髙 in the NEC-selected form that
    // the converter itself would write in the IBM one (FB FC).
    {"Shift_JIS as Windows writes it", "\xD2\xD3\x87\x40\xEE\xE0\x0D\x0A", protocol::encoding::shift_jis,
     "ﾒﾓ①髙\r\n", "追加髙", "\x92\xC7\x89\xC1\xEE\xE0", "😀"},
    {"EUC-JP", "\xA5\xE1\xA5\xE2\x20\xC8\xBE\xB3\xD1\x8E\xB6\x8E\xC5\x0A", protocol::encoding::euc_jp,
     "メモ 半角ｶﾅ\n", "追加", "\xC4\xC9\xB2\xC3", "①"},
    {"ISO-2022-JP", "\x1B$B%a%b\x1B(B\r\n", protocol::encoding::iso2022_jp, "メモ\r\n", "追加",
     "\x1B$BDI2C\x1B(B", "ｶ"},
    {"Windows-1252", "caf\xE9 \x80\n", protocol::encoding::windows1252, "café €\n", "ñ", "\xF1", "メ"},
};

TEST_F(TextEncodingsTest, EachEncodingOpensSavesBackAndRefusesWhatItCannotHold) {
  for (const auto& c : kEncodings) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "memo.txt";
    write_bytes(path, c.bytes);
    const auto [opened, answer] = call(command::open_file, {{"path", path}});
    ASSERT_TRUE(opened) << answer.dump();
    EXPECT_EQ(answer["txtContent"], c.text);
    EXPECT_EQ(answer["encoding"], c.encoding);
    json save = {{"path", path}, {"data", c.text}, {"encoding", answer["encoding"]}};
    if (answer.contains("byteForms")) save["byteForms"] = answer["byteForms"];

    // Unedited: the same bytes, mark and line ends included.
    EXPECT_TRUE(call(command::save_file_overwrite, save).first);
    EXPECT_EQ(read_bytes(path), c.bytes);

    // Edited at the end: only what was typed is added.
    save["data"] = c.text + c.typed;
    EXPECT_TRUE(call(command::save_file_overwrite, save).first);
    EXPECT_EQ(read_bytes(path), c.bytes + c.typed_bytes);

    // A character the encoding cannot hold: refused, the file as it was.
    if (!c.foreign) continue;
    save["data"] = c.text + c.typed + c.foreign;
    const auto [saved, refusal] = call(command::save_file_overwrite, save);
    EXPECT_FALSE(saved);
    EXPECT_EQ(refusal["code"], error::unencodable);
    EXPECT_EQ(refusal["details"], json({{"character", c.foreign}, {"encoding", c.encoding}}));
    EXPECT_EQ(read_bytes(path), c.bytes + c.typed_bytes);
  }
}

// Shift_JIS writes some characters as the code of another (a yen sign as
// the backslash's byte, the wave dash as the full-width tilde's): reading
// the file back would not give what was typed, so that is refused too.
TEST_F(TextEncodingsTest, ACharacterThatWouldComeBackAsAnotherIsRefused) {
  for (const std::string foreign : {"¥", "〜", "—"}) {
    SCOPED_TRACE(foreign);
    const EncodedText encoded = encode_text("a" + foreign, TextEncoding::shift_jis);
    EXPECT_EQ(encoded.unencodable, foreign);
    EXPECT_TRUE(encoded.bytes.empty());
  }
  EXPECT_EQ(encode_text("～\\", TextEncoding::shift_jis).bytes, "\x81\x60\x5C");
}

TEST_F(TextEncodingsTest, DetectionPicksTheEncodingTheBytesAreIn) {
  const struct {
    const char* what;
    std::string bytes;
    std::optional<TextEncoding> found;
  } cases[] = {
      {"plain UTF-8", "メモ帳\n", TextEncoding::utf8},
      {"ASCII", "plain\n", TextEncoding::utf8},
      {"empty", "", TextEncoding::utf8},
      // 7-bit like ASCII, so valid UTF-8: the escapes tell it apart.
      {"ISO-2022-JP", "\x1B$B%a%b\x1B(B", TextEncoding::iso2022jp},
      {"an escape that only looks like one", "\x1B$Bz", TextEncoding::utf8},
      {"Shift_JIS",
       "\x8D\xA1\x93\xFA\x82\xCC\x8B\x63\x91\xE8\x82\xCD\x97\x5C\x92\xE8\x95\x5C\x82\xCC\x8C\xA9\x92\xBC"
       "\x82\xB5\x82\xC6\x97\x88\x8F\x54\x82\xCC\x8F\x80\x94\xF5\x82\xC5\x82\xB7\x81\x42",
       TextEncoding::shift_jis},
      {"EUC-JP",
       "\xBA\xA3\xC6\xFC\xA4\xCE\xB5\xC4\xC2\xEA\xA4\xCF\xCD\xBD\xC4\xEA\xC9\xBD\xA4\xCE\xB8\xAB\xC4\xBE"
       "\xA4\xB7\xA4\xC8\xCD\xE8\xBD\xB5\xA4\xCE\xBD\xE0\xC8\xF7\xA4\xC7\xA4\xB9\xA1\xA3",
       TextEncoding::euc_jp},
      // Too short for the detector, which guesses nothing or a Western encoding.
      {"a word of Shift_JIS", "\x83\x65\x83\x58\x83\x67", TextEncoding::shift_jis},
      {"a word of EUC-JP", "\xA5\xE1\xA5\xE2\n", TextEncoding::euc_jp},
      {"Windows-1252", "\xC7\x61 co\xFBte 5 \x80 \xE0 Paris, d\xE9j\xE0.", TextEncoding::windows1252},
      // The mark promises UTF-16, the odd byte breaks it: the last resort.
      {"a UTF-16LE mark and an odd byte left over", "\xFF\xFE\x41", TextEncoding::windows1252},
      {"undefined in every candidate", "\x81", std::nullopt},
      // 髙 in IBM's code and 桒 in NEC's: the detector guesses Greek, and
      // the "、" rules out Windows-1252.
      {"Shift_JIS with kanji of the Windows extensions",
       "\xFB\xFC\x8B\xB4\x82\xB3\x82\xF1\x82\xCC\x89\xEF\x8B\x63\x83\x81\x83\x82\x81\x41\x8B\x9E\x93\x73"
       "\x82\xCC\x97\x5C\x92\xE8\x82\xC9\x82\xC2\x82\xA2\x82\xC4\x81\x42\xED\xC7\x0D\x0A",
       TextEncoding::shift_jis},
      // An escape that starts no switch is no ISO-2022-JP, which could not
      // write it again; the file is 7-bit, so it is UTF-8 text.
      {"a stray escape before a real one", "\x03\x1B\x1B\x1B$B\x7F", TextEncoding::utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_text(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.found.has_value());
    if (decoded) {
      EXPECT_EQ(decoded->encoding, *c.found);
    }
  }
}

TEST_F(TextEncodingsTest, AStrayEscapeIsNotIso2022JpEvenWhenAskedFor) {
  EXPECT_FALSE(decode_text_as("\x1B\x1B$B%a\x1B(B", TextEncoding::iso2022jp));
  EXPECT_TRUE(decode_text_as("\x1B$B%a\x1B(B", TextEncoding::iso2022jp));
  // Nor is an escape in the text written as one: it could not be read back.
  for (const std::string& text : {"\x1B"s + '\0', "a\x1B$B%a"s}) {
    const EncodedText written = encode_text(text, TextEncoding::iso2022jp);
    EXPECT_EQ(written.unencodable, "\x1B");
    EXPECT_TRUE(written.bytes.empty());
  }
}

// A file may write one kanji in both of Shift_JIS's codes for it (here 桒
// as IBM's FA E3 and as NEC's ED C7): each place keeps its own code, and
// one typed after them takes the last.
TEST_F(TextEncodingsTest, AKanjiWrittenInBothItsCodesSavesBackAsEachPlaceHadIt) {
  const struct {
    std::string bytes;
    std::string typed_bytes;  // for one more 桒 typed at the end
  } cases[] = {
      {"4\xFA\xE3\xED\xC7\xCF", "\xED\xC7"},
      {"\xED\xC7\r\n\xFA\xE3\xFA\xE3", "\xFA\xE3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto decoded = decode_text_as(c.bytes, TextEncoding::shift_jis);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(encode_text(decoded->text, TextEncoding::shift_jis, decoded->byte_forms).bytes, c.bytes);
    EXPECT_EQ(encode_text(decoded->text + "桒", TextEncoding::shift_jis, decoded->byte_forms).bytes,
              c.bytes + c.typed_bytes);
  }
}

}  // namespace
}  // namespace larkspen
