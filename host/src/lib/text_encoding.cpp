#include "text_encoding.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "charset_guess.hpp"
#include "iconv_convert.hpp"
#include "protocol_names.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

namespace names = protocol::encoding;

struct Known {
  TextEncoding encoding;
  std::string_view name;
  const char* iconv_name;
};

// glibc's CP932 is Shift_JIS as Windows writes it (the NEC and IBM
// extensions included); CP1252 refuses the five bytes Windows-1252 leaves
// undefined.
constexpr Known kKnown[] = {
    {TextEncoding::utf8, names::utf8, "UTF-8"},
    {TextEncoding::utf16le, names::utf16le, "UTF-16LE"},
    {TextEncoding::utf16be, names::utf16be, "UTF-16BE"},
    {TextEncoding::shift_jis, names::shift_jis, "CP932"},
    {TextEncoding::euc_jp, names::euc_jp, "EUC-JP"},
    {TextEncoding::iso2022jp, names::iso2022_jp, "ISO-2022-JP"},
    {TextEncoding::windows1252, names::windows1252, "CP1252"},
};

const Known& known(TextEncoding encoding) {
  return *std::find_if(std::begin(kKnown), std::end(kKnown), [&](const Known& k) { return k.encoding == encoding; });
}

constexpr std::string_view kMarkLe = "\xFF\xFE";
constexpr std::string_view kMarkBe = "\xFE\xFF";

std::string_view mark_of(TextEncoding encoding) {
  if (encoding == TextEncoding::utf16le) return kMarkLe;
  if (encoding == TextEncoding::utf16be) return kMarkBe;
  return {};
}

// Encodings in which every character has one code, or whose shifts make
// another choice of code meaningless to keep.
bool has_byte_forms(TextEncoding encoding) {
  return encoding == TextEncoding::shift_jis || encoding == TextEncoding::euc_jp;
}

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// The whole character of well-formed UTF-8 `text` that byte `at` is part of.
std::string character_at(std::string_view text, size_t at) {
  if (text.empty()) return {};
  at = std::min(at, text.size() - 1);
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return std::string(text.substr(at, utf8_length(static_cast<unsigned char>(text[at]))));
}

std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::string> bytes_of_hex(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (const char c : hex.substr(i, 2)) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
                                                                     : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    out += static_cast<char>(value);
  }
  return out;
}

// The forms a file writes differently from the converter: each character
// once, as "<its UTF-8 in hex>:<its bytes in hex>;". A file may also write
// one character in both of its forms (Shift_JIS has NEC's and IBM's codes
// for the same kanji); such a character lists the form of every place it
// stands, in order, as "<UTF-8>:<bytes>,<bytes>,...;". Only looked for when
// writing the text again would not give the file back.
std::string byte_forms_of(std::string_view bytes, const Known& enc) {
  struct Seen {
    std::string first;        // the form it first stands in
    bool differs = false;     // from what the converter writes
    bool mixed = false;       // written in more than one form
    std::vector<std::string> each;  // every place's form, once mixed
  };
  std::unordered_map<char32_t, std::string> canonical;
  std::unordered_map<char32_t, Seen> seen;
  const auto visit_characters = [&](auto&& visit) {
    return for_each_character(bytes, enc.iconv_name, [&](std::string_view original, char32_t c) {
      if (c < 0x80) return;
      auto it = canonical.find(c);
      if (it == canonical.end()) {
        it = canonical.emplace(c, convert_strictly(utf8_of(c), "UTF-8", enc.iconv_name).bytes).first;
      }
      visit(seen[c], original, it->second);
    });
  };
  const bool read = visit_characters([](Seen& s, std::string_view original, const std::string& converted) {
    if (s.first.empty()) s.first = original;
    s.differs = s.differs || original != converted;
    s.mixed = s.mixed || original != s.first;
  });
  if (!read) return {};
  const bool any_mixed = std::any_of(seen.begin(), seen.end(), [](const auto& entry) { return entry.second.mixed; });
  if (any_mixed) visit_characters([](Seen& s, std::string_view original, const std::string&) {
    if (s.mixed) s.each.emplace_back(original);
  });
  // In the order of the characters, so that the same file gives the same text.
  std::vector<char32_t> characters;
  for (const auto& [c, s] : seen)
    if (s.differs) characters.push_back(c);
  std::sort(characters.begin(), characters.end());
  std::string out;
  for (const char32_t c : characters) {
    const Seen& s = seen[c];
    out += hex_of(utf8_of(c)) + ":";
    if (!s.mixed) {
      out += hex_of(s.first);
    } else {
      for (size_t i = 0; i < s.each.size(); ++i) out += (i ? "," : "") + hex_of(s.each[i]);
    }
    out += ";";
  }
  return out;
}

// A character's forms, one for each place it stands in turn; places beyond
// the list (text the user added) take its last form.
struct PlaceForms {
  std::vector<std::string> forms;
  size_t next = 0;
  const std::string& take() { return forms[std::min(next++, forms.size() - 1)]; }
};

// The forms the page handed back, each checked to stand for its character;
// a character with any form that does not is written as the converter would.
std::unordered_map<std::string, PlaceForms> parse_byte_forms(std::string_view text, const Known& enc) {
  std::unordered_map<std::string, PlaceForms> forms;
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string_view entry = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    const auto character = bytes_of_hex(entry.substr(0, colon));
    if (!character) continue;
    PlaceForms places;
    std::unordered_set<std::string> checked;  // a long list repeats a form or two
    for (std::string_view list = entry.substr(colon + 1);;) {
      const size_t comma = list.find(',');
      const auto form = bytes_of_hex(list.substr(0, comma));
      const bool stands = form && (checked.contains(*form) || [&] {
        const Converted back = convert_strictly(*form, enc.iconv_name, "UTF-8");
        return back.ok && back.bytes == *character;
      }());
      if (!stands) {
        places.forms.clear();
        break;
      }
      checked.insert(*form);
      places.forms.push_back(*form);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    if (!places.forms.empty()) forms.emplace(*character, std::move(places));
  }
  return forms;
}

bool looks_like_iso2022jp(std::string_view bytes) {
  if (bytes.find("\x1B$B") == std::string_view::npos && bytes.find("\x1B$@") == std::string_view::npos) return false;
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// C1 control characters (U+0080 to U+009F) stand in no text people write;
// some converters take stray high bytes for them.
bool has_c1_controls(std::string_view utf8) {
  for (size_t at = 0; at + 1 < utf8.size(); ++at) {
    if (utf8[at] == '\xC2' && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) return true;
  }
  return false;
}

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The detector's guess decides the order of the candidates. Short
// Japanese texts often get no guess, or a Western or Cyrillic one; a text
// in a Western encoding, though, is hardly ever well-formed EUC-JP (its
// bytes above 0x7F come in pairs), while Shift_JIS would take many of its
// accented letters for kana. So a Western guess tries EUC-JP and then
// Windows-1252, and no guess tries the Japanese encodings first. Shift_JIS
// still comes last: the detector does not know NEC's and IBM's kanji codes
// (髙 in a name) and takes text holding one for Greek or Central European,
// which Windows-1252 refuses once a "、" (81 41) is in it.
std::vector<TextEncoding> candidates_for(const std::string& guessed) {
  const std::string guess = upper(guessed);
  using E = TextEncoding;
  if (guess == "SHIFT_JIS" || guess == "WINDOWS-31J" || guess == "CP932") return {E::shift_jis, E::euc_jp, E::windows1252};
  if (guess == "EUC-JP") return {E::euc_jp, E::shift_jis, E::windows1252};
  if (guess == "ISO-2022-JP") return {E::iso2022jp, E::shift_jis, E::euc_jp, E::windows1252};
  for (const char* western : {"ISO-8859", "WINDOWS-125", "MAC", "IBM", "KOI8", "TIS-620", "VISCII", "ASCII"}) {
    if (guess.starts_with(western)) return {E::euc_jp, E::windows1252, E::shift_jis};
  }
  return {E::shift_jis, E::euc_jp, E::windows1252};
}

}  // namespace

std::string_view name_of(TextEncoding encoding) { return known(encoding).name; }

std::optional<TextEncoding> encoding_named(std::string_view name) {
  for (const auto& k : kKnown)
    if (k.name == name) return k.encoding;
  return std::nullopt;
}

std::optional<DecodedText> decode_text_as(std::string_view bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::utf8) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return DecodedText{std::string(bytes), encoding, {}};
  }
  const Known& enc = known(encoding);
  const std::string_view mark = mark_of(encoding);
  if (!mark.empty() && bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
  Converted text = convert_strictly(bytes, enc.iconv_name, "UTF-8");
  if (!text.ok) return std::nullopt;
  // In ISO-2022-JP an escape only ever starts a switch of character set.
  // glibc passes one that starts none through as a character, and text
  // holding it cannot be written in ISO-2022-JP again.
  if (encoding == TextEncoding::iso2022jp && text.bytes.find('\x1B') != std::string::npos) return std::nullopt;
  DecodedText decoded{std::move(text.bytes), encoding, {}};
  if (has_byte_forms(encoding) && convert_strictly(decoded.text, "UTF-8", enc.iconv_name).bytes != bytes)
    decoded.byte_forms = byte_forms_of(bytes, enc);
  return decoded;
}

std::optional<DecodedText> decode_text(std::string_view bytes) {
  if (bytes.starts_with(kMarkLe)) {
    if (auto decoded = decode_text_as(bytes, TextEncoding::utf16le)) return decoded;
  } else if (bytes.starts_with(kMarkBe)) {
    if (auto decoded = decode_text_as(bytes, TextEncoding::utf16be)) return decoded;
  }
  if (is_valid_utf8(bytes)) {
    if (looks_like_iso2022jp(bytes)) {
      if (auto decoded = decode_text_as(bytes, TextEncoding::iso2022jp)) return decoded;
    }
    return DecodedText{std::string(bytes), TextEncoding::utf8, {}};
  }
  for (const TextEncoding candidate : candidates_for(guess_charset(bytes))) {
    auto decoded = decode_text_as(bytes, candidate);
    if (decoded && !has_c1_controls(decoded->text)) return decoded;
  }
  return std::nullopt;
}

EncodedText encode_text(std::string_view text, TextEncoding encoding, std::string_view byte_forms) {
  if (encoding == TextEncoding::utf8) return {std::string(text), std::nullopt};
  const Known& enc = known(encoding);
  // Written as it is, an escape would read back as a switch of character
  // set or, alone, not as ISO-2022-JP at all.
  if (encoding == TextEncoding::iso2022jp && text.find('\x1B') != std::string_view::npos) return {{}, "\x1B"};
  auto forms = has_byte_forms(encoding) ? parse_byte_forms(byte_forms, enc)
                                        : std::unordered_map<std::string, PlaceForms>{};
  EncodedText out;
  out.bytes = mark_of(encoding);
  // Runs of text between characters the file writes its own way go
  // through the converter; those characters go as the file wrote them.
  size_t run = 0;
  auto convert_run = [&](size_t end) {
    const Converted converted = convert_strictly(text.substr(run, end - run), "UTF-8", enc.iconv_name);
    if (!converted.ok) {
      out.unencodable = character_at(text, run + converted.stopped_at);
      return false;
    }
    out.bytes += converted.bytes;
    return true;
  };
  if (!forms.empty()) {
    for (size_t at = 0; at < text.size();) {
      const size_t length = utf8_length(static_cast<unsigned char>(text[at]));
      const auto form = length > 1 ? forms.find(std::string(text.substr(at, length))) : forms.end();
      if (form != forms.end()) {
        if (!convert_run(at)) return {{}, out.unencodable};
        out.bytes += form->second.take();
        run = at + length;
      }
      at += length;
    }
  }
  if (!convert_run(text.size())) return {{}, out.unencodable};
  // Some characters are written as another one (a yen sign as the
  // backslash's byte in Shift_JIS): reading the bytes back tells.
  const Converted back = convert_strictly(std::string_view(out.bytes).substr(mark_of(encoding).size()),
                                          enc.iconv_name, "UTF-8");
  if (!back.ok || back.bytes != text) {
    const auto differs = std::mismatch(text.begin(), text.end(), back.bytes.begin(), back.bytes.end());
    return {{}, character_at(text, static_cast<size_t>(differs.first - text.begin()))};
  }
  return out;
}

}  // namespace larkspen
