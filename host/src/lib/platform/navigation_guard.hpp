#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace larkspen::platform {

// Keeps the view on the private origin: navigations elsewhere and new
// windows are refused, not followed.
void guard_navigation(WebKitWebView* view, const std::string& origin);

}  // namespace larkspen::platform
