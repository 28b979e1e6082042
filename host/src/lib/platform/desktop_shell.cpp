/*
 * Builds the program's GTK window with its web view and runs the event loop until that window is
 * gone. Construction does most of the work: it starts GTK, paints and shows an empty window, then
 * makes the script transport and the web view and puts the view inside. Page requests go through
 * the transport to the handler given to the shell, and closing the window goes through the close
 * handler when one is set. Handlers are set after construction and before `run`, which loads the
 * first page.
 */
#include "desktop_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "bridge_transport.hpp"
#include "desktop_theme.hpp"
#include "engine_spelling.hpp"
#include "file_drop.hpp"
#include "gtk_dialogs.hpp"
#include "gtk_ui_dispatcher.hpp"
#include "main_loop_probe.hpp"
#include "page_file_chooser.hpp"
#include "../startup_timeline.hpp"
#include "web_page_scripts.hpp"
#include "web_view_factory.hpp"

namespace larkspen::platform {

namespace {

// The pixbuf belongs to the loader, which is freed on return, so the result takes a reference of
// its own. Null when the bytes do not decode.
GObjectPtr<GdkPixbuf> decode_icon(std::span<const unsigned char> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  const bool ok = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  return GObjectPtr<GdkPixbuf>(pixbuf ? add_ref(pixbuf) : nullptr);
}

GtkWidget* create_main_window(const WindowOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_default_size(win, options.width, options.height);
  gtk_window_set_resizable(win, options.resizable);
  gtk_window_set_decorated(win, options.decorated);
  if (options.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // The hint mask names only the minimum size, so the zeroed rest of the struct is ignored.
  GdkGeometry geometry{};
  geometry.min_width = options.min_width;
  geometry.min_height = options.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  return window;
}

// Runs while Impl's `window` member is initialised, so GTK is up before any later member uses it.
GtkWidget* init_gtk_and_create_window(const WindowOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) throw ShellError("cannot open the display");
  mark_startup("gtk-initialised");
  GtkWidget* window = create_main_window(options);
  mark_startup("window-created");
  return window;
}

// Text that does not parse is reported on stderr and gives opaque white.
GdkRGBA colour(const std::string& text) {
  GdkRGBA rgba{1.0, 1.0, 1.0, 1.0};
  if (!gdk_rgba_parse(&rgba, text.c_str())) g_printerr("larkspen: not a colour: %s\n", text.c_str());
  return rgba;
}

// The engine's context and view take a good part of start-up, and its first
// load starts the web process: the window, already in the page's colour, is
// on screen before any of them is made.
// A termination signal must end the program through its main loop from the
// moment the window can be seen: a signal sent then arrived before the web
// view existed and killed the program with the default action.
struct TerminationSignals {
  // GLib calls the handler from the main loop, not in signal context, so it may use GTK. A signal
  // that comes during construction waits until the loop runs.
  TerminationSignals(GSourceFunc handler, gpointer data) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, handler, data);
  }
};

// A member rather than a call in the constructor's body, so that showing falls between the theme
// and the slow web parts. The loop is not running yet, so the flush is what sends the request to
// the display.
struct ShownAtOnce {
  explicit ShownAtOnce(GtkWidget* window) {
    gtk_widget_show(window);
    gdk_display_flush(gtk_widget_get_display(window));
    mark_startup("window-shown");
  }
};

}  // namespace

struct DesktopShell::Impl : HostWindow {
  explicit Impl(ShellOptions opts)
      : options(std::move(opts)),
        window(init_gtk_and_create_window(options.window)),
        theme(window, {colour(options.window.light_background), colour(options.window.dark_background)}),
        signals(on_terminate_signal, this),
        shown(window),
        content(webkit_user_content_manager_new()),
        dialogs(GTK_WINDOW(window)),
        transport(content.get(), options.webview, ui),
        web(create_web_view(options.webview, options.serve, transport.bulk(), content.get())),
        drop(GTK_WIDGET(web.view), drop_handler),
        chooser(web.view, GTK_WINDOW(window)),
        spelling(web.context.get()) {
    // Read by the window manager whenever it changes: no reason to decode
    // it before the window is shown.
    if (auto icon = decode_icon(options.window.icon_png)) gtk_window_set_icon(GTK_WINDOW(window), icon.get());
    // These three were made before the view existed: creating the view needs the transport's bulk
    // channel, and the transport puts its scripts into `content` first.
    theme.attach(web.view);
    transport.attach(web.view);
    page.attach(web.view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web.view));
    // Ends `gtk_main`, and with it `run`, however the window came to be destroyed.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(web.view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), nullptr);
    mark_startup("shell-built");
  }

  static gboolean on_first_map(GtkWidget* window, GdkEvent*, gpointer) {
    // Disconnects itself, so only the first mapping is marked.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_map), nullptr);
    mark_startup("window-mapped");
    return FALSE;
  }

  std::string title() const override { return gtk_window_get_title(GTK_WINDOW(window)); }
  std::pair<int, int> inner_size() const override {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    return {width, height};
  }
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    transport.emit_event(name, payload);
  }

  // Several routes lead here, such as a close answer and a termination signal; the flag makes a
  // second call do nothing.
  void destroy_window() {
    if (destroyed) return;
    destroyed = true;
    gtk_widget_destroy(window);
  }

  // The user asked to close: the close handler decides.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // With no handler, FALSE lets GTK destroy the window itself.
    if (!self->close_handler) return FALSE;
    self->close_handler([self](bool close) {
      if (close) self->destroy_window();
    });
    // TRUE keeps the window open until the handler decides, which may be after this returns; an
    // answer of false just leaves it open.
    return TRUE;
  }
  // Ctrl+Q closes as the window's close button does, question and all. The
  // window hears keys before the web view, so the page never sees it.
  static gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
    // The mask drops Caps Lock and Num Lock, and the key is lowered, so Ctrl+Q works with Caps
    // Lock on. Ctrl+Shift+Q keeps two modifiers, fails the comparison and goes on to the page.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK || gdk_keyval_to_lower(event->keyval) != GDK_KEY_q) return FALSE;
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
  }
  // An automation session ending, or a termination signal: no question.
  static void on_view_close(WebKitWebView*, gpointer data) { static_cast<Impl*>(data)->destroy_window(); }
  static gboolean on_terminate_signal(gpointer data) {
    static_cast<Impl*>(data)->destroy_window();
    // Keeps the source installed, so a repeated signal does not fall back to the default action.
    return G_SOURCE_CONTINUE;
  }

  // Members are initialised in this order, whatever the constructor's list says, so it is the
  // start-up sequence: theme and signals come before `shown`, the web parts after it. Moving a
  // line changes what is ready when the window appears.
  ShellOptions options;
  GtkWidget* window;
  DesktopTheme theme;
  TerminationSignals signals;
  ShownAtOnce shown;
  GObjectPtr<WebKitUserContentManager> content;
  GtkUiDispatcher ui;
  GtkDialogs dialogs;
  WebPageScripts page;
  BridgeTransport transport;
  WebViewParts web;
  // Declared before `drop`, which holds a reference to it; a handler assigned later is therefore
  // seen there.
  DropHandler drop_handler;
  FileDropTarget drop;
  PageFileChooser chooser;
  EngineSpelling spelling;
  CloseHandler close_handler;
  bool destroyed = false;
};

DesktopShell::DesktopShell(ShellOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defaulted here, where Impl is a complete type, as the unique_ptr needs to delete it.
DesktopShell::~DesktopShell() = default;

UiDispatcher& DesktopShell::ui() { return impl_->ui; }
DialogService& DesktopShell::dialogs() { return impl_->dialogs; }
HostWindow& DesktopShell::window() { return *impl_; }
PageScripts& DesktopShell::page() { return impl_->page; }
SpellChecking& DesktopShell::spelling() { return impl_->spelling; }

// Until this is called the transport refuses the page's script messages.
void DesktopShell::on_request(RequestHandler handler) { impl_->transport.on_request(std::move(handler)); }
void DesktopShell::on_close_requested(CloseHandler handler) { impl_->close_handler = std::move(handler); }
void DesktopShell::on_files_dropped(DropHandler handler) { impl_->drop_handler = std::move(handler); }

int DesktopShell::run() {
  std::unique_ptr<MainLoopProbe> probe;
  if (const char* report = g_getenv("LARKSPEN_MAIN_LOOP_PROBE")) probe = std::make_unique<MainLoopProbe>(report);
  // The window is already visible; this shows the web view added to it since.
  gtk_widget_show_all(impl_->window);
  webkit_web_view_load_uri(impl_->web.view, impl_->options.webview.start_uri.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(impl_->web.view));
  gtk_main();
  return 0;
}

}  // namespace larkspen::platform
