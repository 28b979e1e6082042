#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "dialog_service.hpp"
#include "reply.hpp"

namespace larkspen {

// The page's own questions, asked natively so that the safe answer is the
// box's default:
//
//   ask_question {text, detail?: string|null, answers: [2 or 3 non-empty
//                 strings], keep: index into answers}   -> {"answer": index}
//
// `keep` is the answer that keeps the user's work: Enter, Escape and closing
// the box give it. An underscore in a label marks its access key
// ("破棄(_D)").
class QuestionCommand {
 public:
  // `product_name` titles the box.
  QuestionCommand(DialogService& dialogs, std::string product_name);

  static bool knows(std::string_view name);
  void handle(nlohmann::json args, Reply reply);

 private:
  DialogService& dialogs_;
  std::string product_name_;
};

}  // namespace larkspen
