#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialog_service.hpp"
#include "page_scripts.hpp"

namespace larkspen {

// Whether the main window may close: the page is asked which notes hold
// unsaved work, and only then the user, who is told how many and which.
class ClosePolicy {
 public:
  static constexpr const char* kQuestion = "未保存の変更があります。本当に閉じますか？";
  static constexpr std::chrono::milliseconds kPageTimeout{2000};

  ClosePolicy(PageScripts& page, DialogService& dialogs, std::string title);

  // The page is listening: from now on it may hold work. Until then it holds
  // nothing a close could lose, and could not answer if asked, so the window
  // closes without a question.
  void page_started() { page_started_ = true; }

  // Calls `decide` once, on the UI thread, with true when the window may
  // close. Requests made while one is being decided are ignored.
  void close_requested(std::function<void(bool)> decide);

  // The line below the question: how many notes would be lost, the first
  // few by title. Empty when the page named none.
  static std::string unsaved_detail(const std::vector<std::string>& titles);

 private:
  void ask_user(std::string detail, std::function<void(bool)> decide);

  PageScripts& page_;
  DialogService& dialogs_;
  std::string title_;
  bool page_started_ = false;
  bool deciding_ = false;
};

}  // namespace larkspen
