/*
 * Prints a web view through a dialog or straight to a PDF file, both answering through a callback,
 * and adds links to a PDF already written.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "../page_printer.hpp"

namespace larkspen::platform {

// Prints the web view through the engine's own print operation.
class WebPrinter : public PagePrinter {
 public:
  WebPrinter(WebKitWebView* view, GtkWindow* window) : view_(view), window_(window) {}

  void print_with_dialog(std::function<void(DialogOutcome)> done) override;
  void print_to_pdf(std::string path, std::function<void(std::optional<std::string> error)> done) override;
  PdfBytes with_links(const std::string& path, const std::vector<PdfLink>& links) override;

 private:
  // Both pointers are borrowed without taking a reference, so the view and window must outlive
  // their use here.
  WebKitWebView* view_;
  GtkWindow* window_;
};

}  // namespace larkspen::platform
