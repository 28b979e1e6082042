#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace larkspen {

// Runs a function body in the page and hands back its (awaited) result as
// text, or nothing when it failed or did not answer in time.
class PageScripts {
 public:
  virtual ~PageScripts() = default;
  virtual void call_page_function(std::string body, std::chrono::milliseconds timeout,
                                  std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace larkspen
