#pragma once

#include <string>
#include <vector>

namespace larkspen {

// The engine's spell checker, as the spelling command needs it: which
// dictionaries are installed, which languages the desktop runs in, and the
// one thing it may do, switch checking on in some languages or off.
class SpellChecking {
 public:
  virtual ~SpellChecking() = default;
  // Dictionary tags as the system names them ("en_US", "de_DE", "fr").
  virtual std::vector<std::string> dictionaries() const = 0;
  // The desktop's languages, most wanted first ("ja_JP", "ja", "C").
  virtual std::vector<std::string> desktop_languages() const = 0;
  // An empty `languages` with `enabled` checks nothing.
  virtual void apply(bool enabled, const std::vector<std::string>& languages) = 0;
};

}  // namespace larkspen
