#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "../spell_checking.hpp"

namespace larkspen::platform {

// The web engine's spell checker: enchant's dictionaries (hunspell's from
// the system), checked by the engine in the languages given.
class EngineSpelling : public SpellChecking {
 public:
  explicit EngineSpelling(WebKitWebContext* context) : context_(context) {}

  std::vector<std::string> dictionaries() const override;
  std::vector<std::string> desktop_languages() const override;
  void apply(bool enabled, const std::vector<std::string>& languages) override;

 private:
  WebKitWebContext* context_;  // owned by the shell, which outlives this
};

}  // namespace larkspen::platform
