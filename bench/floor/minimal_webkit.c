/* The floor of this architecture: one GTK window, one WebKitGTK view, one
 * small page served from memory through a custom scheme, and the least file
 * work that opening and saving a note must do. Nothing else.
 * With FLOOR_AUTOMATION=1 WebKitWebDriver may drive it, as it drives
 * Larkspen in the benchmarks. A note given on the command line is opened
 * at start, as Larkspen opens its start-up file; FLOOR_MAIN_LOOP_PROBE names
 * a file that gets one line per main-loop stall, in the form of Larkspen's
 * own probe.
 * The window is shown before the page is loaded: a load asked for first
 * starts the web process before the window, and the window then waits for
 * it. FLOOR_LOAD_FIRST=1 keeps that slower order, for comparison. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kPage[] =
    "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"UTF-8\"><title>floor</title></head>"
    "<body><div id=\"editor\" contenteditable=\"true\"><p><br></p></div>"
    "<script>const editor = document.getElementById('editor'); editor.focus();"
    "const open = new URLSearchParams(location.search).get('open');"
    "if (open) fetch('/read?' + encodeURIComponent(open)).then((r) => r.text())"
    ".then((text) => { editor.innerHTML = JSON.parse(text).content; });</script></body></html>";

static void finish_with(WebKitURISchemeRequest* request, const char* data, gsize size, GDestroyNotify free_data,
                        const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_data(data, (gssize)size, free_data);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, type);
  g_object_unref(stream);
}

static void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

/* The least a notepad's open must do: read the file's bytes whole. */
static void serve_read(WebKitURISchemeRequest* request, const char* path) {
  gchar* bytes = NULL;
  gsize size = 0;
  if (!g_file_get_contents(path, &bytes, &size, NULL)) return fail(request, "cannot read");
  finish_with(request, bytes, size, g_free, "text/plain");
}

/* The least a save must do that loses nothing: write a temporary file beside
 * the target, flush it to the disk, and rename it into place. */
static void serve_write(WebKitURISchemeRequest* request, const char* path) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return fail(request, "no body");
  GByteArray* data = g_byte_array_new();
  guint8 chunk[65536];
  gssize got;
  while ((got = g_input_stream_read(body, chunk, sizeof chunk, NULL, NULL)) > 0) g_byte_array_append(data, chunk, got);
  g_object_unref(body);
  gchar* temporary = g_strconcat(path, ".floor-tmp", NULL);
  FILE* file = fopen(temporary, "wb");
  gboolean ok = file && fwrite(data->data, 1, data->len, file) == data->len && fflush(file) == 0 &&
                fsync(fileno(file)) == 0;
  if (file) ok = fclose(file) == 0 && ok;
  ok = ok && rename(temporary, path) == 0;
  g_free(temporary);
  g_byte_array_unref(data);
  if (!ok) return fail(request, "cannot write");
  finish_with(request, "ok", 2, NULL, "text/plain");
}

/* /read?PATH and /write?PATH (the path escaped) stand for the host's file
 * commands; every other path is the page. */
static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* query = strchr(uri, '?');
  gchar* path = query ? g_uri_unescape_string(query + 1, NULL) : NULL;
  if (path && g_str_has_prefix(webkit_uri_scheme_request_get_path(request), "/read")) serve_read(request, path);
  else if (path && g_str_has_prefix(webkit_uri_scheme_request_get_path(request), "/write")) serve_write(request, path);
  else finish_with(request, kPage, strlen(kPage), NULL, "text/html");
  g_free(path);
}

/* Stalls of the UI main loop: a timer due every 5 ms that comes late. */
static FILE* probe_out;
static gint64 probe_expected_us;

static gboolean probe_tick(gpointer data) {
  (void)data;
  const gint64 now = g_get_monotonic_time();
  const double late_ms = (double)(now - probe_expected_us) / 1000.0;
  if (late_ms > 2.0) {
    fprintf(probe_out, "%lld %.1f\n", (long long)(g_get_real_time() / 1000), late_ms);
    fflush(probe_out);
  }
  probe_expected_us = now + 5000;
  return G_SOURCE_CONTINUE;
}

static void start_probe(const char* path) {
  probe_out = fopen(path, "w");
  if (!probe_out) return;
  probe_expected_us = g_get_monotonic_time() + 5000;
  g_timeout_add_full(G_PRIORITY_HIGH, 5, probe_tick, NULL, NULL);
}

static WebKitWebView* create_view_for_session(WebKitAutomationSession* session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);
}

static void on_automation(WebKitWebContext* context, WebKitAutomationSession* session, gpointer view) {
  (void)context;
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_view_for_session), view);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const gboolean automation = g_strcmp0(g_getenv("FLOOR_AUTOMATION"), "1") == 0;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  /* fetch() may use the scheme, as the page's own requests to the host do. */
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
  webkit_web_context_set_automation_allowed(context, automation);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", automation, NULL));
  if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), view);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  if (g_getenv("FLOOR_MAIN_LOOP_PROBE")) start_probe(g_getenv("FLOOR_MAIN_LOOP_PROBE"));
  const gboolean load_first = g_strcmp0(g_getenv("FLOOR_LOAD_FIRST"), "1") == 0;
  gchar* open = argc > 1 ? g_uri_escape_string(argv[1], NULL, FALSE) : NULL;
  gchar* uri = g_strconcat("floor://localhost/index.html", open ? "?open=" : "", open ? open : "", NULL);
  if (!load_first) gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  if (load_first) gtk_widget_show_all(window);
  g_free(uri);
  g_free(open);
  gtk_main();
  return 0;
}
