#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace larkspen::platform {

// What the window shows before the page paints, in each look.
struct Backgrounds {
  GdkRGBA light;
  GdkRGBA dark;
};

// The page's colour scheme follows the desktop: WebKitGTK shows the page
// with prefers-color-scheme: dark while GTK prefers dark (the setting
// gtk-application-prefer-dark-theme, a theme name ending in "-dark", or
// GTK_THEME ending in ":dark"), and follows changes of those while the
// program runs. This keeps the window's and the view's own background in
// step with it, so that nothing flashes before the page paints, and lets
// LARKSPEN_THEME=dark|light override the desktop (screenshots and tests).
class DesktopTheme {
 public:
  // After GTK has started and before the window is shown, which it paints.
  DesktopTheme(GtkWidget* window, Backgrounds backgrounds);
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

  // The view, before it loads its page, is painted in step from then on.
  void attach(WebKitWebView* view);

 private:
  static void on_setting_changed(GObject*, GParamSpec*, gpointer self);
  void apply();
  void paint();

  GtkWidget* window_;
  WebKitWebView* view_ = nullptr;
  Backgrounds backgrounds_;
  GtkCssProvider* window_css_;
  GtkSettings* settings_;
  std::optional<bool> forced_dark_;
  gulong handlers_[2] = {0, 0};
};

// LARKSPEN_THEME's value: true for "dark", false for "light", nothing for
// anything else (follow the desktop).
std::optional<bool> forced_dark(std::string_view value);

}  // namespace larkspen::platform
