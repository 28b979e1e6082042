#pragma once

#include <gtk/gtk.h>

#include "../dialog_service.hpp"

namespace larkspen::platform {

// Native GTK dialogs. The event loop keeps running while one is open. A
// file chooser is modal to the main window and there is only ever one: two
// at once would write two files and leave the tab tied to whichever came
// last. Message boxes are not modal; questions of ask_question are.
class GtkDialogs : public DialogService {
 public:
  explicit GtkDialogs(GtkWindow* main_window) : main_window_(main_window) {}

  void choose_file(FileDialogRequest request, std::function<void(DialogChoice)> done) override;
  void show_message(std::string title, std::string text) override;
  void ask(std::string title, std::string text, std::string detail, Buttons buttons, bool affirmative_default,
           std::function<void(bool)> done) override;
  void ask_question(std::string title, Question question, std::function<void(size_t)> done) override;

  // Called when the chooser has answered.
  void chooser_closed() { chooser_showing_ = false; }

 private:
  GtkWindow* main_window_;
  bool chooser_showing_ = false;
};

}  // namespace larkspen::platform
