/*
 * Joins the configured scheme and host into one origin string, kept in a static so that the
 * returned view stays valid.
 */
#include "app_config.hpp"

#include <string>

namespace larkspen {

std::string_view private_origin() {
  static const std::string origin =
      std::string(kAppConfig.webview.scheme) + "://" + std::string(kAppConfig.webview.host);
  return origin;
}

}  // namespace larkspen
