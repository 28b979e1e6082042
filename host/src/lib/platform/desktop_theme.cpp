#include "desktop_theme.hpp"

#include <string>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

bool ends_with_nocase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         g_ascii_strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

std::string theme_name(GtkSettings* settings) {
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  GCharPtr owned(name);
  return owned ? std::string(owned.get()) : std::string();
}

bool prefers_dark(GtkSettings* settings) {
  gboolean prefer = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer, nullptr);
  const char* env_theme = g_getenv("GTK_THEME");
  return prefer || ends_with_nocase(theme_name(settings), "-dark") ||
         (env_theme && ends_with_nocase(env_theme, ":dark"));
}

// Shown until the page paints: the dark page's background, or the view's
// usual white.
constexpr GdkRGBA kLightBackground{1.0, 1.0, 1.0, 1.0};  // the view's own default
constexpr GdkRGBA kDarkBackground{0x0f / 255.0, 0x17 / 255.0, 0x2a / 255.0, 1.0};

}  // namespace

std::optional<bool> forced_dark(std::string_view value) {
  if (value == "dark") return true;
  if (value == "light") return false;
  return std::nullopt;
}

DesktopTheme::DesktopTheme(WebKitWebView* view) : view_(view), settings_(gtk_settings_get_default()) {
  if (const char* value = g_getenv("LARKSPEN_THEME")) forced_dark_ = forced_dark(value);
  if (!settings_) return;
  g_object_ref(settings_);
  handlers_[0] =
      g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_setting_changed), this);
  handlers_[1] = g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_setting_changed), this);
  apply();
}

DesktopTheme::~DesktopTheme() {
  if (!settings_) return;
  for (gulong handler : handlers_) g_signal_handler_disconnect(settings_, handler);
  g_object_unref(settings_);
}

void DesktopTheme::on_setting_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<DesktopTheme*>(self)->apply();
}

// A forced look wins again whenever the desktop changes a setting. GtkSettings
// notifies on every set, even of the value it already has, so only a
// differing value is written.
void DesktopTheme::apply() {
  if (forced_dark_) {
    gboolean prefer = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer, nullptr);
    if (bool(prefer) != *forced_dark_)
      g_object_set(settings_, "gtk-application-prefer-dark-theme", gboolean(*forced_dark_), nullptr);
  }
  if (forced_dark_ == false) {
    // WebKit reads GTK_THEME again only when a setting notifies.
    if (const char* env_theme = g_getenv("GTK_THEME"); env_theme && ends_with_nocase(env_theme, ":dark")) {
      const std::string_view value(env_theme);
      g_setenv("GTK_THEME", std::string(value.substr(0, value.size() - 5)).c_str(), TRUE);
      g_object_notify(G_OBJECT(settings_), "gtk-application-prefer-dark-theme");
    }
    const std::string name = theme_name(settings_);
    if (ends_with_nocase(name, "-dark"))
      g_object_set(settings_, "gtk-theme-name", name.substr(0, name.size() - 5).c_str(), nullptr);
  }
  webkit_web_view_set_background_color(view_, prefers_dark(settings_) ? &kDarkBackground : &kLightBackground);
}

}  // namespace larkspen::platform
