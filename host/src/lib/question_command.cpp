/*
 * Turns the page's ask_question arguments into a native dialog and sends the chosen index back.
 * All arguments are checked before the dialog service is called, so a malformed request is
 * rejected without a box appearing. The reply then travels inside the dialog's callback.
 */
#include "question_command.hpp"

#include <optional>

#include "command_args.hpp"
#include "message_text.hpp"
#include "protocol_names.hpp"

namespace larkspen {

namespace {

constexpr std::string_view kName = protocol::command::ask_question;
constexpr size_t kFewestAnswers = 2;
constexpr size_t kMostAnswers = 3;
// A button holds a word or two; a page that sends more is cut, not refused.
constexpr size_t kLabelCharacters = 40;

std::string invalid(std::string_view key, std::string_view why) { return invalid_args_message(kName, key, why); }

// Gives the value as an index below `count`, or nothing for a non-integer, a negative or a number
// too large. With two answers, 0 and 1 pass and 2 does not.
std::optional<size_t> index_in(const nlohmann::json& value, size_t count) {
  // An unsigned value above the int64_t range turns negative in this conversion and is refused
  // too.
  if (!value.is_number_integer() || value.get<int64_t>() < 0) return std::nullopt;
  const auto index = value.get<uint64_t>();
  if (index >= count) return std::nullopt;
  return static_cast<size_t>(index);
}

// The question as the page asked it, or why it cannot be asked.
std::string read_question(nlohmann::json& args, Question& question) {
  auto text = decode_string_args(kName, args, {"text"});
  if (!text.ok()) return text.error;
  auto detail = decode_optional_string(kName, args, "detail");
  if (!detail.ok()) return detail.error;
  question.text = screenful(text.values[0]);
  question.detail = detail.value ? screenful(*detail.value) : "";

  const auto answers = args.find("answers");
  if (answers == args.end() || !answers->is_array())
    return invalid("answers", "expected an array of 2 or 3 button labels");
  if (answers->size() < kFewestAnswers || answers->size() > kMostAnswers)
    return invalid("answers", "expected 2 or 3 button labels, found " + std::to_string(answers->size()));
  for (const auto& label : *answers) {
    if (!label.is_string() || label.get_ref<const std::string&>().empty())
      return invalid("answers", "every label must be a non-empty string");
    question.answers.push_back(screenful(label.get_ref<const std::string&>(), 1, kLabelCharacters));
  }

  // Read after the answers because its range depends on how many there are. A missing `keep` is
  // refused, not defaulted, since the box needs to know which answer is the safe one.
  const auto keep = args.find("keep");
  const auto index = keep == args.end() ? std::nullopt : index_in(*keep, question.answers.size());
  if (!index) return invalid("keep", "expected the index of one of the answers");
  question.keep = *index;
  return {};
}

}  // namespace

QuestionCommand::QuestionCommand(DialogService& dialogs, std::string product_name)
    : dialogs_(dialogs), product_name_(std::move(product_name)) {}

bool QuestionCommand::knows(std::string_view name) { return name == kName; }

void QuestionCommand::handle(nlohmann::json args, Reply reply) {
  Question question;
  // An empty string means success; on failure the partly filled question is dropped.
  if (auto why = read_question(args, question); !why.empty()) return reply.reject(invalid_args(std::move(why)));
  // The callback must be copyable, hence the shared reply. If it is destroyed without being
  // called, the reply's destructor still answers the page, with the channel-closed error.
  dialogs_.ask_question(product_name_, std::move(question), [reply = share(std::move(reply))](size_t answer) {
    reply->resolve({{"answer", answer}});
  });
}

}  // namespace larkspen
