#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace larkspen::platform {

// Whether the view shows Larkspen's own page: an address under the private
// origin. The one check both bridge roads and event delivery make.
inline bool is_own_page(WebKitWebView* view, const std::string& origin) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && g_str_has_prefix(uri, (origin + "/").c_str());
}

}  // namespace larkspen::platform
