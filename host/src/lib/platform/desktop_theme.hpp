#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace larkspen::platform {

// The page's colour scheme follows the desktop: WebKitGTK shows the page
// with prefers-color-scheme: dark while GTK prefers dark (the setting
// gtk-application-prefer-dark-theme, a theme name ending in "-dark", or
// GTK_THEME ending in ":dark"), and follows changes of those while the
// program runs. This keeps the view's own background in step, so a dark
// desktop sees no white flash before the page paints, and lets
// LARKSPEN_THEME=dark|light override the desktop (screenshots and tests).
class DesktopTheme {
 public:
  // After GTK has started and before the view loads its page.
  explicit DesktopTheme(WebKitWebView* view);
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

 private:
  static void on_setting_changed(GObject*, GParamSpec*, gpointer self);
  void apply();

  WebKitWebView* view_;
  GtkSettings* settings_;
  std::optional<bool> forced_dark_;
  gulong handlers_[2] = {0, 0};
};

// LARKSPEN_THEME's value: true for "dark", false for "light", nothing for
// anything else (follow the desktop).
std::optional<bool> forced_dark(std::string_view value);

}  // namespace larkspen::platform
