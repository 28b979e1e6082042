#pragma once

#include <functional>
#include <string>
#include <vector>

namespace larkspen {

struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;  // without the dot; none: every file
};

struct FileDialogRequest {
  enum class Kind { open, save } kind = Kind::open;
  std::string proposed_name;      // save only, used unchanged
  std::vector<FileFilter> filters;
  std::string default_extension;  // added to a typed name without one
  std::string start_folder;       // empty: the desktop's documents folder
};

// What the user picked: nothing, a local path, or a location that is not a
// local file (a remote URI).
struct DialogChoice {
  enum class Kind { cancelled, local_path, not_local } kind = Kind::cancelled;
  std::string path;
};

struct Question {
  std::string text;
  std::string detail;                // below the text; empty for none
  std::vector<std::string> answers;  // the buttons' labels, in order
  size_t keep = 0;
};

// The native dialogs. Each call returns at once; `done` runs later on the UI
// thread, at most once. A `done` that is dropped without being called means
// the dialog could not be shown.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void choose_file(FileDialogRequest request, std::function<void(DialogChoice)> done) = 0;
  virtual void show_message(std::string title, std::string text) = 0;
  enum class Buttons { ok_cancel, yes_no };
  // `affirmative_default`: whether Enter means OK/Yes. Questions that could
  // lose work default to the safe answer instead. `detail` (may be empty)
  // is shown below `text`.
  virtual void ask(std::string title, std::string text, std::string detail, Buttons buttons,
                   bool affirmative_default, std::function<void(bool)> done) = 0;
  // A question with answers of the caller's own wording; `done` receives
  // the index of the one chosen. Enter, Escape and closing the box choose
  // `keep`, the answer that loses nothing.
  virtual void ask_question(std::string title, Question question, std::function<void(size_t answer)> done) = 0;
};

}  // namespace larkspen
