#include "desktop_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "web_view_factory.hpp"

namespace larkspen::platform {

namespace {

GObjectPtr<GdkPixbuf> decode_icon(std::span<const unsigned char> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  const bool ok = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  return GObjectPtr<GdkPixbuf>(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

GtkWidget* create_main_window(const WindowOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_default_size(win, options.width, options.height);
  gtk_window_set_resizable(win, options.resizable);
  gtk_window_set_decorated(win, options.decorated);
  if (options.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  GdkGeometry geometry{};
  geometry.min_width = options.min_width;
  geometry.min_height = options.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (auto icon = decode_icon(options.icon_png)) gtk_window_set_icon(win, icon.get());
  return window;
}

// A terminating signal closes the window like the user would, so the page's
// storage is flushed on the same road as a normal close.
gboolean on_terminate_signal(gpointer window) {
  static bool closing = false;
  if (!closing) {
    closing = true;
    gtk_widget_destroy(GTK_WIDGET(window));
  }
  return G_SOURCE_REMOVE;
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

int run_desktop_shell(const ShellOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) throw ShellError("cannot open the display");

  WebViewParts web = create_web_view(options.webview, options.serve);
  GtkWidget* window = create_main_window(options.window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(web.view, "close", G_CALLBACK(on_view_close), window);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_terminate_signal, window);

  webkit_web_view_load_uri(web.view, options.webview.start_uri.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(web.view));
  gtk_main();
  return 0;
}

}  // namespace larkspen::platform
