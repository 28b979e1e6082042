#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "reply.hpp"
#include "spell_checking.hpp"

namespace larkspen {

// Spelling in the languages the user chose, off until the page asks:
//
//   spelling_dictionaries            -> {"defaults": [tags], "dictionaries": [tags]}
//   set_spelling {enabled, languages: [tags]}
//                                    -> {"enabled", "languages": [tags checked]}
//
// The defaults are English and the desktop's language, each only where a
// dictionary for it is installed. A tag that names no installed dictionary
// is left out of what set_spelling applies; an empty choice falls back to
// the defaults, so that turning spelling on always checks something when
// anything can be checked.
class SpellingCommand {
 public:
  explicit SpellingCommand(SpellChecking& checker);

  static bool knows(std::string_view name);
  void handle(std::string_view name, nlohmann::json args, Reply reply);

 private:
  SpellChecking& checker_;
};

// English (en_US before any other English) and the first desktop language
// that has a dictionary, by its full tag or by its language alone.
std::vector<std::string> default_dictionaries(const std::vector<std::string>& installed,
                                              const std::vector<std::string>& desktop_languages);

}  // namespace larkspen
