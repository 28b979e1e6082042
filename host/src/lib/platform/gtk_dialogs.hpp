#pragma once

#include <gtk/gtk.h>

#include "../dialog_service.hpp"

namespace larkspen::platform {

// Native GTK dialogs. None of them is modal: the main window stays usable
// and the event loop keeps running while one is open.
class GtkDialogs : public DialogService {
 public:
  explicit GtkDialogs(GtkWindow* main_window) : main_window_(main_window) {}

  void choose_file(FileDialogRequest request, std::function<void(DialogChoice)> done) override;
  void show_message(std::string title, std::string text) override;
  void ask(std::string title, std::string text, Buttons buttons, bool affirmative_default,
           std::function<void(bool)> done) override;

 private:
  GtkWindow* main_window_;
};

}  // namespace larkspen::platform
