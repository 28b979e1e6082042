#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkspen {

// The encodings a text file is opened and saved in. UTF-16 files carry a
// byte-order mark, which the text given to the page leaves out and a save
// writes again; a UTF-8 file's mark, if any, stays in its text as U+FEFF.
enum class TextEncoding { utf8, utf16le, utf16be, shift_jis, euc_jp, iso2022jp, windows1252 };

// The name the page knows an encoding by (protocol::encoding).
std::string_view name_of(TextEncoding encoding);
std::optional<TextEncoding> encoding_named(std::string_view name);

struct DecodedText {
  std::string text;  // UTF-8
  TextEncoding encoding = TextEncoding::utf8;
  // The characters this file writes in another of the encoding's forms
  // than the converter would pick (Shift_JIS has two codes for some kanji
  // and symbols), for encode_text to write them the file's way again. Empty
  // for most files; opaque outside this unit.
  std::string byte_forms;
};

// A text file's bytes as text, in the encoding they are found to be in:
// UTF-16 by its byte-order mark; UTF-8 when they are valid UTF-8 (unless
// they are the 7-bit escapes of ISO-2022-JP); else the first candidate
// the bytes decode in without a fault (nor C1 controls), in an order the
// detector's guess sets: Japanese encodings first, Windows-1252 last.
// None when no candidate decodes.
std::optional<DecodedText> decode_text(std::string_view bytes);

// The bytes as text in the encoding given, none when they are not well
// formed in it (a UTF-16 file's mark is optional here).
std::optional<DecodedText> decode_text_as(std::string_view bytes, TextEncoding encoding);

struct EncodedText {
  std::string bytes;
  // When the encoding cannot hold the text: its first character it cannot
  // write as itself (a character written as another one counts too).
  std::optional<std::string> unencodable;
};

// UTF-8 text as bytes in `encoding`, with the mark of UTF-16 and the forms
// a file was read with (DecodedText::byte_forms).
EncodedText encode_text(std::string_view text, TextEncoding encoding, std::string_view byte_forms = {});

}  // namespace larkspen
