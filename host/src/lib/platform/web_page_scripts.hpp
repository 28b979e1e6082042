/*
 * Keeps a borrowed pointer to the view that scripts run in; until one is attached, each call is
 * answered with nothing.
 */
#pragma once

#include <webkit2/webkit2.h>

#include "../page_scripts.hpp"

namespace larkspen::platform {

class WebPageScripts : public PageScripts {
 public:
  void attach(WebKitWebView* view) { view_ = view; }
  void call_page_function(std::string body, std::chrono::milliseconds timeout,
                          std::function<void(std::optional<std::string>)> done) override;

 private:
  WebKitWebView* view_ = nullptr;
};

}  // namespace larkspen::platform
