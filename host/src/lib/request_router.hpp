#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builtin_handler.hpp"
#include "closed_tab_commands.hpp"
#include "command_handler.hpp"
#include "draft_commands.hpp"
#include "question_command.hpp"
#include "recent_files.hpp"
#include "reply.hpp"
#include "spelling_command.hpp"

namespace larkspen {

// Takes one request from the page, {"cmd": name, "args": {...}} as JSON text,
// and sends it to the program's commands or to the built-in operations.
class RequestRouter {
 public:
  RequestRouter(CommandHandler& commands, BuiltinHandler& builtins, std::string window_label);

  // `blobs` hold the large strings that the request's JSON marks with `nonce`.
  void route(std::string_view request_text, Reply reply, const std::string& nonce = {},
             std::vector<std::string> blobs = {});

  // Files that the program's commands open or save go on the desktop's list.
  void keep_recent_files(RecentFileLog& log) { recent_ = &log; }

  // The drafts' commands, beside the program's five.
  void keep_drafts(DraftCommands& drafts) { drafts_ = &drafts; }

  // The bin of closed tabs.
  void keep_closed_tabs(ClosedTabCommands& bin) { closed_tabs_ = &bin; }

  // The page's questions, asked as native boxes.
  void keep_questions(QuestionCommand& questions) { questions_ = &questions; }

  // Spelling, switched on and off by the page.
  void keep_spelling(SpellingCommand& spelling) { spelling_ = &spelling; }

 private:
  CommandHandler& commands_;
  BuiltinHandler& builtins_;
  std::string window_label_;
  RecentFileLog* recent_ = nullptr;
  DraftCommands* drafts_ = nullptr;
  ClosedTabCommands* closed_tabs_ = nullptr;
  QuestionCommand* questions_ = nullptr;
  SpellingCommand* spelling_ = nullptr;
};

}  // namespace larkspen
