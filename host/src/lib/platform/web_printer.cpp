#include "web_printer.hpp"

#include <memory>
#include <utility>

#include "gobject_ptr.hpp"
#include "pdf_links.hpp"

namespace larkspen::platform {

namespace {

constexpr double kPdfMarginMm = 16;

// One print operation under way, until the engine reports its end.
struct Printing {
  GObjectPtr<WebKitPrintOperation> operation;
  std::function<void(std::optional<std::string> error, WebKitPrintOperation* operation)> done;
  std::optional<std::string> error;

  static void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    static_cast<Printing*>(data)->error = error && error->message ? error->message : "unknown error";
  }
  // The engine reports "finished" after "failed" as well.
  static void on_finished(WebKitPrintOperation* operation, gpointer data) {
    std::unique_ptr<Printing> self(static_cast<Printing*>(data));
    g_signal_handlers_disconnect_by_data(operation, data);
    self->done(std::move(self->error), operation);
  }
};

Printing* start(WebKitWebView* view, std::function<void(std::optional<std::string>, WebKitPrintOperation*)> done) {
  auto* printing = new Printing{GObjectPtr<WebKitPrintOperation>(webkit_print_operation_new(view)), std::move(done), {}};
  g_signal_connect(printing->operation.get(), "failed", G_CALLBACK(Printing::on_failed), printing);
  g_signal_connect(printing->operation.get(), "finished", G_CALLBACK(Printing::on_finished), printing);
  return printing;
}

}  // namespace

namespace {

// The PDF file the user printed to from the dialog, if that is what they did.
std::string pdf_file_of(WebKitPrintOperation* operation) {
  GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
  if (!settings) return {};
  const char* format = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
  const char* uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
  // GTK's file printer writes PDF unless another format was chosen.
  if (!uri || (format && g_strcmp0(format, "pdf") != 0)) return {};
  GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
  return path ? std::string(path.get()) : std::string();
}

}  // namespace

void WebPrinter::print_with_dialog(std::function<void(DialogOutcome)> done) {
  auto shared = std::make_shared<decltype(done)>(std::move(done));
  auto ended = std::make_shared<bool>(false);
  Printing* printing = start(view_, [shared, ended](std::optional<std::string> error, WebKitPrintOperation* operation) {
    *ended = true;
    DialogOutcome outcome{!error, std::move(error), {}};
    if (outcome.printed) outcome.pdf_file = pdf_file_of(operation);
    (*shared)(std::move(outcome));
  });
  GObjectPtr<WebKitPrintOperation> operation(add_ref(printing->operation.get()));
  // The dialog runs its own loop until it closes; printing goes on after.
  const auto response = webkit_print_operation_run_dialog(operation.get(), window_);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL && !*ended) {
    g_signal_handlers_disconnect_by_data(operation.get(), printing);
    delete printing;
    (*shared)(DialogOutcome{});
  }
}

void WebPrinter::print_to_pdf(std::string path, std::function<void(std::optional<std::string> error)> done) {
  GError* error = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (!uri) {
    std::string why = error ? error->message : "bad path";
    g_clear_error(&error);
    return done(why);
  }
  Printing* printing =
      start(view_, [done = std::move(done)](std::optional<std::string> error, WebKitPrintOperation*) { done(error); });
  GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), "Print to File");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  webkit_print_operation_set_print_settings(printing->operation.get(), settings.get());
  // The engine keeps to the page setup's margins, not to the page's own
  // @page rule, and without one prints almost to the paper's edge.
  GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin})
    set(setup.get(), kPdfMarginMm, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(printing->operation.get(), setup.get());
  webkit_print_operation_print(printing->operation.get());
}

PdfBytes WebPrinter::with_links(const std::string& path, const std::vector<PdfLink>& links) {
  return pdf_with_links(path, links);
}

}  // namespace larkspen::platform
