#pragma once

#include <webkit2/webkit2.h>

namespace larkspen::platform {

// The chooser the page's file fields open (the picture button's): titled in
// the page's own words, starting in the pictures folder, instead of the
// engine's "Select File" in whatever language the engine was built with.
class PageFileChooser {
 public:
  PageFileChooser(WebKitWebView* view, GtkWindow* parent);

 private:
  static gboolean on_run(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data);
  GtkWindow* parent_;
};

}  // namespace larkspen::platform
