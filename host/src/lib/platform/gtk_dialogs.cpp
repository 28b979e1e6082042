/*
 * Shows file choosers and message boxes without blocking: a call builds the dialog, connects its
 * response and returns, and the answer comes later through the caller's callback. A save choice
 * goes through on_file_response, which may add an extension and use ask() for a second replace
 * question before it answers. What the response needs is kept on the heap, since the call that
 * made it has long returned by then.
 */
#include "gtk_dialogs.hpp"

#include <cstring>
#include <memory>
#include <utility>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

// "*.[lL][kK][pP]": file names are matched case-sensitively by GTK, but a
// note called MEMO.LKP is still a note.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    // A character without case stands for itself, so "mp3" gives "*.[mM][pP]3".
    pattern += lower == upper ? std::string(1, c) : std::string("[") + lower + upper + "]";
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.label.c_str());
    // A filter without extensions shows all files.
    if (filter.extensions.empty()) gtk_file_filter_add_pattern(gtk_filter, "*");
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// Looks at the last path part alone, so the dot in "/a.b/memo" does not count. Neither does a
// leading dot, as in ".memo", while "memo." passes as having an extension.
bool has_extension(const std::string& path) {
  GCharPtr base(g_path_get_basename(path.c_str()));
  const char* dot = strrchr(base.get(), '.');
  return dot && dot != base.get();
}

void start_in(GtkFileChooser* chooser, const std::string& folder) {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // The folder asked for, else the user's documents folder, else the home folder, as the documents
  // folder may be unset.
  const std::string start = !folder.empty() ? folder : documents ? documents : g_get_home_dir();
  gtk_file_chooser_set_current_folder(chooser, start.c_str());
}

// Carries a request from choose_file to on_file_response, which takes ownership and frees it.
struct FileChoice {
  FileDialogRequest request;
  std::function<void(DialogChoice)> done;
  GtkDialogs* dialogs;
};

DialogChoice choice_from(GtkFileChooser* chooser) {
  GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
  // An empty choice is also what a cancelled dialog gives.
  if (!file) return {};
  GCharPtr path(g_file_get_path(file.get()));
  // A file with no local path is reported by its URI, so the caller can tell it from a cancelled
  // dialog.
  if (!path) {
    GCharPtr uri(g_file_get_uri(file.get()));
    return {DialogChoice::Kind::not_local, uri ? uri.get() : ""};
  }
  return {DialogChoice::Kind::local_path, path.get()};
}

// The chooser lists a name chosen for saving at once, as typed, before
// anything is written and before the extension is added: a name that is not
// a file yet comes off the list again. The program lists each file itself
// once it is written.
void unlist_unwritten(const DialogChoice& choice) {
  if (choice.kind != DialogChoice::Kind::local_path || g_file_test(choice.path.c_str(), G_FILE_TEST_EXISTS)) return;
  GCharPtr uri(g_filename_to_uri(choice.path.c_str(), nullptr, nullptr));
  if (uri) gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), uri.get(), nullptr);
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Owned from here on, so each return below frees it. The handler must therefore run once per
  // dialog.
  std::unique_ptr<FileChoice> state(static_cast<FileChoice*>(data));
  DialogChoice choice = response == GTK_RESPONSE_ACCEPT ? choice_from(GTK_FILE_CHOOSER(dialog)) : DialogChoice{};
  // Drops the reference choose_file got on creation; the choice has to be read from the dialog
  // before this.
  g_object_unref(dialog);
  state->dialogs->chooser_closed();
  const auto& request = state->request;
  if (request.kind == FileDialogRequest::Kind::save) unlist_unwritten(choice);
  // Goes on only for a local save name that lacks an extension when a default is given: with
  // "lkp", "memo" becomes "memo.lkp", while "memo.txt" is answered as it is. The default is
  // expected without its dot.
  if (choice.kind != DialogChoice::Kind::local_path || request.kind != FileDialogRequest::Kind::save ||
      request.default_extension.empty() || has_extension(choice.path))
    return state->done(std::move(choice));

  // The name gained an extension after the dialog's own replace question,
  // so ask again if that name is taken.
  choice.path += "." + request.default_extension;
  if (!g_file_test(choice.path.c_str(), G_FILE_TEST_EXISTS)) return state->done(std::move(choice));
  // A label needs UTF-8; the name itself may not be (the save is refused later).
  GCharPtr name(g_filename_display_basename(choice.path.c_str()));
  const std::string question = std::string(name.get()) + " は既に存在します。置き換えますか？";
  // "No" is the default button, so a hasty Enter replaces nothing. `done` is moved into the answer
  // because `state` is freed when this function returns, before the user replies. Refusing gives
  // the empty choice, as cancelling does.
  state->dialogs->ask(
      "", question, {}, DialogService::Buttons::yes_no, false,
      [done = std::move(state->done), choice](bool replace) { done(replace ? choice : DialogChoice{}); });
}

}  // namespace

void GtkDialogs::choose_file(FileDialogRequest request, std::function<void(DialogChoice)> done) {
  // A request while a chooser shows is answered as if cancelled.
  if (chooser_showing_) return done(DialogChoice{});
  chooser_showing_ = true;
  const bool save = request.kind == FileDialogRequest::Kind::save;
  // Titled in the page's own words: GTK's defaults follow the locale, and
  // the program's language is Japanese wherever it runs.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(save ? "名前を付けて保存" : "ファイルを開く", main_window_,
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  add_filters(chooser, request.filters);
  start_in(chooser, request.start_folder);
  if (save) {
    // This covers the name as typed; a name that gains an extension afterwards is checked in
    // on_file_response.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
  }
  // The request is moved away here, so what the chooser needs from it must be read above this
  // line.
  auto* state = new FileChoice{std::move(request), std::move(done), this};
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkDialogs::show_message(std::string title, std::string text) {
  // The text goes in as an argument to "%s", so a percent sign in it is not taken for a format.
  GtkWidget* box = gtk_message_dialog_new(main_window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(box);
}

void GtkDialogs::ask(std::string title, std::string text, std::string detail, Buttons buttons, bool affirmative_default,
                     std::function<void(bool)> done) {
  GtkWidget* box = gtk_message_dialog_new(main_window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                          buttons == Buttons::yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK_CANCEL,
                                          "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.c_str());
  const bool yes_no = buttons == Buttons::yes_no;
  gtk_dialog_set_default_response(GTK_DIALOG(box), affirmative_default ? (yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK)
                                                                       : (yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL));
  // Belongs to the signal connection, whose destroy function deletes it when the box goes. If the
  // box is destroyed with its parent before a response, the callback is freed without being
  // called.
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      box, "response",
      G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* answer = static_cast<std::function<void(bool)>*>(data);
        // Emptied before it is called, so a second response cannot answer twice. Escape and the
        // close button count as no, like any response other than OK or Yes.
        if (*answer) std::exchange(*answer, nullptr)(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(box);
}

void GtkDialogs::ask_question(std::string title, Question question, std::function<void(size_t)> done) {
  GtkWidget* box =
      gtk_message_dialog_new(main_window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  if (!question.detail.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", question.detail.c_str());
  // Each button's response is its index in the answers. GTK's own response codes are negative, so
  // the two cannot be confused.
  for (size_t i = 0; i < question.answers.size(); ++i) {
    // "_" marks the access key: Alt and that letter reach an answer that
    // is not the default.
    GtkWidget* button = gtk_button_new_with_mnemonic(question.answers[i].c_str());
    gtk_widget_set_can_default(button, TRUE);
    gtk_widget_show(button);
    gtk_dialog_add_action_widget(GTK_DIALOG(box), button, static_cast<gint>(i));
  }
  // `keep` must be a valid index into the answers: it is handed back unchecked when the user
  // dismisses the box.
  const auto keep = static_cast<gint>(question.keep);
  gtk_dialog_set_default_response(GTK_DIALOG(box), keep);
  // Focus is put on the same button as the default, so that Enter picks the keeping answer and not
  // whichever button would get the focus first.
  gtk_window_set_focus(GTK_WINDOW(box), gtk_dialog_get_widget_for_response(GTK_DIALOG(box), keep));
  // Holds its own count and keep index, because `question` is gone once ask_question returns.
  struct Asked {
    std::function<void(size_t)> done;
    gint answers;
    gint keep;
  };
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        // With three answers and keep 2, response 1 answers 1, while -4 from the close button
        // answers 2.
        auto* asked = static_cast<Asked*>(data);
        // Escape and the close button answer GTK_RESPONSE_DELETE_EVENT.
        const gint chosen = response >= 0 && response < asked->answers ? response : asked->keep;
        if (asked->done) std::exchange(asked->done, nullptr)(static_cast<size_t>(chosen));
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      new Asked{std::move(done), static_cast<gint>(question.answers.size()), keep},
      [](gpointer data, GClosure*) { delete static_cast<Asked*>(data); }, G_CONNECT_DEFAULT);
  gtk_widget_show(box);
}

}  // namespace larkspen::platform
