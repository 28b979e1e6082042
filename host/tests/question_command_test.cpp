/*
 * Checks the command by which the page asks the user a question with its own labels.
 * QuestionCommand turns the arguments into a Question for the dialogs, holds the reply while the
 * box is open, and answers with the index of the label chosen. Arguments it can't use are refused
 * at once and no box is shown. The last test sends the same request through the router, before and
 * after the command is registered there.
 */
#include "question_command.hpp"

#include <gtest/gtest.h>

#include "app_context.hpp"
#include "fakes.hpp"
#include "json_text.hpp"
#include "request_router.hpp"
#include "routed_host.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace error = protocol::error;

// A complete request that the tests use as it is or spoil in one place. `keep` is an index into
// `answers`, counted from 0, so 1 names the middle label.
const nlohmann::json kRecovery = {{"text", "前回保存されなかったメモがあります。"},
                                  {"detail", "3 件"},
                                  {"answers", {"復元", "あとで", "破棄"}},
                                  {"keep", 1}};

// Returns a changed copy, so the shared request stays whole. A discarded value means "remove the
// key", because null has to remain usable as a value: "keep null" and "no keep" are separate
// cases.
nlohmann::json with(nlohmann::json args, const std::string& key, nlohmann::json value) {
  if (value.is_discarded()) {
    args.erase(key);
  } else {
    args[key] = std::move(value);
  }
  return args;
}

TEST(QuestionCommand, AsksWithThePagesWordsAndAnswersTheIndexChosen) {
  FakeDialogs dialogs;
  QuestionCommand questions(dialogs, "Larkspen");
  AnswerBox box;
  questions.handle(kRecovery, box.reply());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const Question& asked = dialogs.asked[0];
  EXPECT_EQ(asked.text, "前回保存されなかったメモがあります。");
  EXPECT_EQ(asked.detail, "3 件");
  EXPECT_EQ(asked.answers, (std::vector<std::string>{"復元", "あとで", "破棄"}));
  EXPECT_EQ(asked.keep, 1u);
  EXPECT_FALSE(box.answer) << "answered before the user chose";
  // Picks the third label, and the page gets its index, 2, not its text.
  std::exchange(dialogs.pending_answer, nullptr)(2);
  ASSERT_TRUE(box.answer);
  EXPECT_TRUE(box.answer->success);
  EXPECT_EQ(to_json_text(box.answer->value), R"({"answer":2})");
  EXPECT_EQ(box.count, 1);
}

TEST(QuestionCommand, TakesTwoAnswersAndNoDetail) {
  const nlohmann::json two = {{"text", "閉じますか？"}, {"answers", {"閉じる", "キャンセル"}}, {"keep", 1}};
  // A missing detail and a null one must both reach the dialog as an empty string.
  for (const auto& args : {two, with(two, "detail", nullptr)}) {
    // The box outlives the dialogs, whose unanswered question still holds its reply.
    AnswerBox box;
    FakeDialogs dialogs;
    QuestionCommand questions(dialogs, "Larkspen");
    questions.handle(args, box.reply());
    ASSERT_EQ(dialogs.asked.size(), 1u) << args;
    EXPECT_EQ(dialogs.asked[0].detail, "");
    EXPECT_EQ(dialogs.asked[0].answers.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].keep, 1u);
  }
}

TEST(QuestionCommand, RefusesArgumentsItCannotAskWithoutShowingABox) {
  const nlohmann::json absent = nlohmann::json::value_t::discarded;
  // Each case spoils a single argument. With three labels the valid `keep` values are 0 to 2, so 3
  // is the first one past the end. One label and four are refused, while the tests above ask with
  // two and three.
  const struct {
    const char* name;
    nlohmann::json args;
    std::string key;  // named in the refusal
  } cases[] = {
      {"no text", with(kRecovery, "text", absent), "text"},
      {"text not a string", with(kRecovery, "text", 5), "text"},
      {"detail not a string", with(kRecovery, "detail", {"x"}), "detail"},
      {"no answers", with(kRecovery, "answers", absent), "answers"},
      {"answers not a list", with(kRecovery, "answers", "はい"), "answers"},
      {"one answer", with(kRecovery, "answers", {"はい"}), "answers"},
      {"four answers", with(kRecovery, "answers", {"a", "b", "c", "d"}), "answers"},
      {"an empty label", with(kRecovery, "answers", {"a", "", "c"}), "answers"},
      {"a label not a string", with(kRecovery, "answers", {"a", 2, "c"}), "answers"},
      {"no keep", with(kRecovery, "keep", absent), "keep"},
      {"keep past the answers", with(kRecovery, "keep", 3), "keep"},
      {"keep negative", with(kRecovery, "keep", -1), "keep"},
      {"keep not whole", with(kRecovery, "keep", 1.5), "keep"},
      {"keep as text", with(kRecovery, "keep", "1"), "keep"},
      {"keep null", with(kRecovery, "keep", nullptr), "keep"},
      {"arguments not an object", nlohmann::json::array(), "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialogs dialogs;
    QuestionCommand questions(dialogs, "Larkspen");
    AnswerBox box;
    questions.handle(c.args, box.reply());
    // No pumping here: a refusal has to come from handle itself.
    ASSERT_TRUE(box.answer);
    EXPECT_FALSE(box.answer->success);
    EXPECT_EQ(box.answer->value["code"], error::invalid_args);
    // The message must name the key in backquotes. Arguments that are an array are reported as a
    // missing `text`.
    EXPECT_NE(box.answer->value["message"].get<std::string>().find("`" + c.key + "`"), std::string::npos)
        << box.answer->value["message"];
    EXPECT_TRUE(dialogs.asked.empty());
  }
}

TEST(QuestionCommand, ReachedThroughTheRouterOnceKept) {
  RoutedHost host;
  auto& dialogs = host.dialogs;
  auto& router = host.router;
  QuestionCommand questions(dialogs, "Larkspen");
  const std::string request = to_json_text({{"cmd", protocol::command::ask_question}, {"args", kRecovery}});

  AnswerBox unknown;
  router.route(request, unknown.reply());
  // Until keep_questions is called the router has nowhere to send this command and answers that it
  // is unknown, with no box shown.
  ASSERT_TRUE(unknown.answer);
  EXPECT_EQ(unknown.answer->value["code"], error::unknown_command);

  router.keep_questions(questions);
  AnswerBox box;
  router.route(request, box.reply());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  std::exchange(dialogs.pending_answer, nullptr)(1);
  ASSERT_TRUE(box.answer);
  EXPECT_EQ(to_json_text(box.answer->value), R"({"answer":1})");
}

}  // namespace
}  // namespace larkspen
