/* The floor of this architecture: one GTK window, one WebKitGTK view, one
 * small page served from memory through a custom scheme. Nothing else.
 * With FLOOR_AUTOMATION=1 WebKitWebDriver may drive it, as it drives
 * Larkspen in the benchmarks. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <string.h>

static const char kPage[] =
    "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"UTF-8\"><title>floor</title></head>"
    "<body><div id=\"editor\" contenteditable=\"true\"><p><br></p></div>"
    "<script>document.getElementById('editor').focus();</script></body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, stream, strlen(kPage), "text/html");
  g_object_unref(stream);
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
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "floor");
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
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
