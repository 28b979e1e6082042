/*
 * Picks the light or dark background and paints it on the window and, once attached, on the web
 * view. Construction and each change of the two watched GTK settings lead to apply(), which writes
 * a forced look into those settings, and then to paint(), which reads them back to choose the
 * colour. GtkSettings is thus the shared state between the two steps; paint() consults the forced
 * value directly only when there is no settings object.
 */
#include "desktop_theme.hpp"

#include <string>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

bool ends_with_nocase(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction below would wrap around for a text shorter
  // than the ending.
  return text.size() >= end.size() &&
         g_ascii_strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

std::string theme_name(GtkSettings* settings) {
  gchar* name = nullptr;
  // g_object_get hands over a newly allocated copy, which `owned` frees; a null name becomes an
  // empty string.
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

}  // namespace

std::optional<bool> forced_dark(std::string_view value) {
  if (value == "dark") return true;
  if (value == "light") return false;
  return std::nullopt;
}

DesktopTheme::DesktopTheme(GtkWidget* window, Backgrounds backgrounds)
    : window_(window),
      backgrounds_(backgrounds),
      window_css_(gtk_css_provider_new()),
      settings_(gtk_settings_get_default()) {
  // Added once and kept: paint() reloads this provider's text, so a new colour replaces the old
  // one.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(window_css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (const char* value = g_getenv("LARKSPEN_THEME")) forced_dark_ = forced_dark(value);
  if (settings_) {
    g_object_ref(settings_);
    handlers_[0] =
        g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_setting_changed), this);
    handlers_[1] = g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_setting_changed), this);
  }
  apply();
}

DesktopTheme::~DesktopTheme() {
  g_object_unref(window_css_);
  if (!settings_) return;
  // The handlers hold a bare `this`, and the settings object can outlive it, so they must go
  // before the members do.
  for (gulong handler : handlers_) g_signal_handler_disconnect(settings_, handler);
  g_object_unref(settings_);
}

void DesktopTheme::attach(WebKitWebView* view) {
  view_ = view;
  paint();
}

void DesktopTheme::on_setting_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<DesktopTheme*>(self)->apply();
}

// A forced look wins again whenever the desktop changes a setting. GtkSettings
// notifies on every set, even of the value it already has, so only a
// differing value is written.
void DesktopTheme::apply() {
  if (!settings_) return paint();
  if (forced_dark_) {
    gboolean prefer = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer, nullptr);
    if (bool(prefer) != *forced_dark_)
      g_object_set(settings_, "gtk-application-prefer-dark-theme", gboolean(*forced_dark_), nullptr);
  }
  // True only for a forced light look: an empty optional does not equal false.
  if (forced_dark_ == false) {
    // WebKit reads GTK_THEME again only when a setting notifies.
    if (const char* env_theme = g_getenv("GTK_THEME"); env_theme && ends_with_nocase(env_theme, ":dark")) {
      const std::string_view value(env_theme);
      // "Adwaita:dark" becomes "Adwaita". This must precede the notify below, which enters apply()
      // again through on_setting_changed: with the ending still there, that call would notify
      // again without end.
      g_setenv("GTK_THEME", std::string(value.substr(0, value.size() - 5)).c_str(), TRUE);
      g_object_notify(G_OBJECT(settings_), "gtk-application-prefer-dark-theme");
    }
    const std::string name = theme_name(settings_);
    // "Adwaita-dark" becomes "Adwaita"; the nested apply() this sets off finds no ending left to
    // cut.
    if (ends_with_nocase(name, "-dark"))
      g_object_set(settings_, "gtk-theme-name", name.substr(0, name.size() - 5).c_str(), nullptr);
  }
  paint();
}

void DesktopTheme::paint() {
  const bool dark = settings_ ? prefers_dark(settings_) : forced_dark_.value_or(false);
  const GdkRGBA& colour = dark ? backgrounds_.dark : backgrounds_.light;
  GCharPtr name(gdk_rgba_to_string(&colour));
  const std::string css = std::string("window { background-color: ") + name.get() + "; }";
  gtk_css_provider_load_from_data(window_css_, css.c_str(), -1, nullptr);
  // GTK draws its windows itself once its main loop runs; until then the X
  // server fills a window with its background, which GTK leaves unset:
  // black, not the page's colour.
  gtk_widget_realize(window_);
  // The realize above gives the widget its GdkWindow, without which there would be nothing to set
  // a background on.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(window_), &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (view_) webkit_web_view_set_background_color(view_, &colour);
}

}  // namespace larkspen::platform
