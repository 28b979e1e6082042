#include "engine_spelling.hpp"

#include <dlfcn.h>
#include <enchant.h>

#include <memory>

#include "../japanese_text.hpp"

namespace larkspen::platform {

namespace {

struct BrokerFree {
  void operator()(EnchantBroker* broker) const { enchant_broker_free(broker); }
};

void add_tag(const char* tag, const char*, const char*, const char*, void* out) {
  static_cast<std::vector<std::string>*>(out)->emplace_back(tag);
}

}  // namespace

// Asked afresh each time: a dictionary installed while the program runs is
// offered at the next look.
std::vector<std::string> EngineSpelling::dictionaries() const {
  std::vector<std::string> tags;
  std::unique_ptr<EnchantBroker, BrokerFree> broker(enchant_broker_init());
  if (broker) enchant_broker_list_dicts(broker.get(), add_tag, &tags);
  return tags;
}

std::vector<std::string> EngineSpelling::desktop_languages() const {
  std::vector<std::string> names;
  for (const char* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  return names;
}

void EngineSpelling::apply(bool enabled, const std::vector<std::string>& languages) {
  std::vector<const char*> tags;
  for (const auto& tag : languages) tags.push_back(tag.c_str());
  tags.push_back(nullptr);
  // Languages first: checking switched on without any would check in the
  // engine's own guess of the desktop's language.
  if (enabled) webkit_web_context_set_spell_checking_languages(context_, tags.data());
  webkit_web_context_set_spell_checking_enabled(context_, enabled);
}

}  // namespace larkspen::platform

// Engine workaround: WebKitGTK checks every word against every chosen
// dictionary, Japanese words too (its word breaker gives them as words), so
// with only English installed all Japanese text was marked as misspelt, and
// no Japanese hunspell dictionary exists to prevent it. The engine reaches
// enchant through this one function; the program exports its own
// (host/CMakeLists.txt), which calls a word holding Japanese correct and
// hands every other word to enchant. Remove once the engine skips words in
// a script none of its dictionaries is for.
extern "C" int enchant_dict_check(EnchantDict* dict, const char* const word, ssize_t len) {
  using Check = int (*)(EnchantDict*, const char*, ssize_t);
  static const auto enchants_own = reinterpret_cast<Check>(dlsym(RTLD_NEXT, "enchant_dict_check"));
  const size_t size = len < 0 ? (word ? std::char_traits<char>::length(word) : 0) : static_cast<size_t>(len);
  if (word && larkspen::holds_japanese(std::string_view(word, size))) return 0;
  return enchants_own ? enchants_own(dict, word, len) : 0;
}
