/*
 * Checks which dictionaries are picked by default, how SpellingCommand answers its listing and
 * setting commands, and which words count as Japanese. The command tests fill a FakeSpellChecking
 * with installed and desktop languages, pass a command to handle() and read the reply from an
 * AnswerBox. Nothing waits for that reply: it must be in the box by the time handle() returns.
 * What reached the checker is read from its applied list, which stays empty when a command changes
 * nothing.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "japanese_text.hpp"
#include "json_text.hpp"
#include "spelling_command.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
using Tags = std::vector<std::string>;

TEST(DefaultDictionaries, AreEnglishAndTheDesktopsLanguageWhereInstalled) {
  struct Case {
    const char* what;
    Tags installed;
    // In order of preference, from the exact locale to the bare language: with fr_CA.UTF-8, fr_CA,
    // fr and C against an installed fr, the first two find nothing and the third matches.
    Tags desktop;
    Tags expected;
  };
  const Case cases[] = {
      {"American English first", {"de_DE", "en_GB", "en_US"}, {"de_DE.UTF-8", "de_DE", "de", "C"}, {"en_US", "de_DE"}},
      {"another English without en_US", {"en_GB", "fr_FR"}, {"C"}, {"en_GB"}},
      {"the desktop's language by its language alone", {"en_US", "fr"}, {"fr_CA.UTF-8", "fr_CA", "fr", "C"}, {"en_US", "fr"}},
      {"a Japanese desktop has no dictionary", {"en_US"}, {"ja_JP.UTF-8", "ja_JP", "ja", "C"}, {"en_US"}},
      {"an English desktop adds nothing", {"en_US", "en_GB"}, {"en_GB.UTF-8", "en_GB", "en", "C"}, {"en_US", "en_GB"}},
      {"only the first desktop language that has one", {"en_US", "de_DE", "it_IT"}, {"it_IT", "de_DE"}, {"en_US", "it_IT"}},
      {"nothing installed", {}, {"de_DE"}, {}},
      {"a C locale names no language", {"en_US"}, {"C", "POSIX"}, {"en_US"}},
  };
  for (const auto& c : cases) EXPECT_EQ(default_dictionaries(c.installed, c.desktop), c.expected) << c.what;
}

TEST(SpellingCommand, ListsWhatIsInstalledSortedWithTheDefaults) {
  FakeSpellChecking checker;
  // Unsorted and with en_US twice, so the expected list shows both the sorting and the removal of
  // duplicates.
  checker.installed = {"en_US", "de_DE", "en_US"};
  checker.desktop = {"de_DE.UTF-8", "C"};
  SpellingCommand spelling(checker);
  AnswerBox box;
  spelling.handle("spelling_dictionaries", nlohmann::json::object(), box.reply());
  ASSERT_TRUE(box.answer && box.answer->success);
  // The two lists are ordered differently: defaults put English first, dictionaries go by name, so
  // de_DE comes second in one and first in the other.
  EXPECT_EQ(to_json_text(box.answer->value), R"({"defaults":["en_US","de_DE"],"dictionaries":["de_DE","en_US"]})");
  EXPECT_TRUE(checker.applied.empty()) << "listing changed what is checked";
}

TEST(SpellingCommand, AppliesOnlyInstalledChoicesAndFallsBackToTheDefaults) {
  FakeSpellChecking checker;
  checker.installed = {"en_US", "de_DE", "fr_FR"};
  // C names no language, so the defaults are en_US alone and a fallback can't be mistaken for a
  // choice of de_DE or fr_FR.
  checker.desktop = {"C"};
  SpellingCommand spelling(checker);
  struct Case {
    const char* what;
    nlohmann::json args;
    bool enabled;
    Tags languages;
  };
  const Case cases[] = {
      {"the choice, in its order, once each", {{"enabled", true}, {"languages", {"fr_FR", "en_US", "fr_FR"}}}, true, {"fr_FR", "en_US"}},
      {"a dictionary no longer installed is left out", {{"enabled", true}, {"languages", {"xx_YY", "de_DE"}}}, true, {"de_DE"}},
      {"nothing usable: the defaults", {{"enabled", true}, {"languages", {"xx_YY"}}}, true, {"en_US"}},
      {"no choice at all: the defaults", {{"enabled", true}}, true, {"en_US"}},
      {"off checks nothing", {{"enabled", false}, {"languages", {"de_DE"}}}, false, {}},
  };
  for (const auto& c : cases) {
    AnswerBox box;
    spelling.handle("set_spelling", c.args, box.reply());
    ASSERT_TRUE(box.answer && box.answer->success) << c.what;
    // The answer holds what took effect, not what was asked: xx_YY and de_DE come back as de_DE
    // alone.
    EXPECT_EQ(box.answer->value, (nlohmann::json{{"enabled", c.enabled}, {"languages", c.languages}})) << c.what;
    // One checker serves all the cases, so applied grows and its last entry belongs to this one;
    // back() needs it not to be empty.
    ASSERT_FALSE(checker.applied.empty());
    EXPECT_EQ(checker.applied.back(), std::make_pair(c.enabled, c.languages)) << c.what;
  }
}

TEST(SpellingCommand, RefusesArgumentsOfTheWrongTypeAndChangesNothing) {
  FakeSpellChecking checker;
  checker.installed = {"en_US"};
  SpellingCommand spelling(checker);
  // The last two have a valid "enabled", and the third even a real list whose elements are wrong,
  // so all of it must be checked before any is applied.
  for (const auto& args : {nlohmann::json{{"enabled", "yes"}}, nlohmann::json{{"enabled", true}, {"languages", "en_US"}},
                           nlohmann::json{{"enabled", true}, {"languages", {1, 2}}}}) {
    AnswerBox box;
    spelling.handle("set_spelling", args, box.reply());
    ASSERT_TRUE(box.answer) << args;
    EXPECT_FALSE(box.answer->success) << args;
    EXPECT_EQ(box.answer->value["code"], protocol::error::invalid_args) << args;
  }
  EXPECT_TRUE(checker.applied.empty());
}

TEST(HoldsJapanese, TellsJapaneseWordsFromOthers) {
  // Full-width Latin letters count as Japanese, accented and Cyrillic ones don't. The last entry
  // is 日 cut off after two of its three bytes, which must give false.
  const std::pair<const char*, bool> cases[] = {
      {"日本語", true}, {"ひらがな", true}, {"カタカナ", true}, {"ｶﾀｶﾅ", true}, {"ラーメン", true},
      {"人々", true},   {"Ｔｏｋｙｏ", true}, {"𠮷野家", true}, {"helo", false},   {"café", false},
      {"naïve", false}, {"Привет", false},  {"", false},       {"\xE6\x97", false},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(holds_japanese(word), expected) << word;
}

}  // namespace
}  // namespace larkspen
