/*
 * Answers the page's two spelling commands from the checker's installed dictionaries and the
 * desktop's languages. Both commands start from the same sorted list and the defaults worked out
 * from it. Listing returns these two as they are, while setting filters the page's choice against
 * them, applies the result and reports what was applied.
 */
#include "spelling_command.hpp"

#include <algorithm>

#include "command_args.hpp"
#include "protocol_names.hpp"

namespace larkspen {

namespace {

constexpr std::string_view kList = protocol::command::spelling_dictionaries;
constexpr std::string_view kSet = protocol::command::set_spelling;

// "ja_JP.UTF-8@euro" -> "ja_JP": the part a dictionary tag can match.
std::string locale_tag(std::string_view name) {
  return std::string(name.substr(0, name.find_first_of(".@")));
}

// Both separators count: "en_US" and "en-GB" give "en".
std::string language_of(std::string_view tag) { return std::string(tag.substr(0, tag.find_first_of("_-"))); }

bool contains(const std::vector<std::string>& tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The dictionary for `wanted`: the same tag, or else the first of its language.
std::string dictionary_for(const std::vector<std::string>& installed, std::string_view wanted) {
  if (contains(installed, wanted)) return std::string(wanted);
  const std::string language = language_of(wanted);
  // The first match wins, so the order of `installed` decides: sorted, en_AU comes before en_GB.
  for (const auto& tag : installed)
    if (language_of(tag) == language) return tag;
  return {};
}

std::vector<std::string> sorted(std::vector<std::string> tags) {
  // std::unique drops only neighbouring duplicates, hence the sort first.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

}  // namespace

std::vector<std::string> default_dictionaries(const std::vector<std::string>& installed,
                                              const std::vector<std::string>& desktop_languages) {
  std::vector<std::string> chosen;
  if (auto english = dictionary_for(installed, "en_US"); !english.empty()) chosen.push_back(english);
  for (const auto& name : desktop_languages) {
    const std::string tag = locale_tag(name);
    // "C" and "POSIX" name no language.
    if (tag.empty() || tag == "C" || tag == "POSIX") continue;
    const auto found = dictionary_for(installed, tag);
    if (found.empty()) continue;
    // The search ends at the first language with a dictionary, even one already chosen: with en_US
    // and de_DE installed, a desktop of en_US, de_DE gives just en_US.
    if (!contains(chosen, found)) chosen.push_back(found);
    break;
  }
  return chosen;
}

SpellingCommand::SpellingCommand(SpellChecking& checker) : checker_(checker) {}

bool SpellingCommand::knows(std::string_view name) { return name == kList || name == kSet; }

void SpellingCommand::handle(std::string_view name, nlohmann::json args, Reply reply) {
  const auto installed = sorted(checker_.dictionaries());
  const auto defaults = default_dictionaries(installed, checker_.desktop_languages());
  if (name == kList) return reply.resolve({{"defaults", defaults}, {"dictionaries", installed}});

  // Both arguments are decoded before anything is applied, so a bad one leaves the checker as it
  // was.
  const auto enabled = decode_optional_bool(kSet, args, "enabled");
  if (!enabled.ok()) return reply.reject(enabled.failure());
  const auto wanted = decode_optional_strings(kSet, args, "languages");
  if (!wanted.ok()) return reply.reject(wanted.failure());
  std::vector<std::string> languages;
  for (const auto& tag : wanted.values)
    if (contains(installed, tag) && !contains(languages, tag)) languages.push_back(tag);
  // Defaults are filled in before the switch is looked at; the other way round, switching off
  // would pass the defaults on instead of an empty list.
  if (languages.empty()) languages = defaults;
  if (!enabled.value) languages.clear();
  checker_.apply(enabled.value, languages);
  reply.resolve({{"enabled", enabled.value}, {"languages", languages}});
}

}  // namespace larkspen
