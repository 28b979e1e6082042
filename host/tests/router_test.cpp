/*
 * Sends requests as JSON text through a fully wired RequestRouter and compares the answers as JSON
 * text too, since that is what the page sees. RoutedHost supplies the router with fake dialogs,
 * window and UI thread. Requests that open a dialog wait until the test calls or drops the
 * callback the fake holds. The tests cover the choice of handler, refusals, malformed input, long
 * messages, file paths and events.
 */
#include "request_router.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "draft_commands.hpp"
#include "fakes.hpp"
#include "json_text.hpp"
#include "path_check.hpp"
#include "routed_host.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace command = protocol::command;
namespace error = protocol::error;

// A request as the bridge script sends it.
std::string request(std::string_view name, const nlohmann::json& args = nullptr) {
  // Null arguments leave the "args" key out altogether; the table below writes "args":null by hand
  // to cover that form as well.
  nlohmann::json value = {{"cmd", name}};
  if (!args.is_null()) value["args"] = args;
  return to_json_text(value);
}

// GoogleTest makes a new fixture for each test, so the router, dialogs and recorded events start
// fresh every time.
class RouterTest : public ::testing::Test, public RoutedHost {
 protected:
  // For requests that finish without the user. One that leaves a dialog open would wait here until
  // the time limit, so those tests keep their own box.
  std::pair<bool, std::string> route(const std::string& request) {
    AnswerBox box;
    router.route(request, box.reply());
    EXPECT_TRUE(box.wait(ui)) << request;
    EXPECT_EQ(box.count, 1);
    return {box.answer->success, to_json_text(box.answer->value)};
  }
};

TEST_F(RouterTest, AnswersOrRefusesEachKindOfRequest) {
  const std::string cli_args(command::get_cli_args);
  // Names must match exactly: other capitals or a trailing space make a command unknown, and that
  // space is why one refusal has two before "not found". A command that isn't allowed and one the
  // host doesn't have get different codes. The 200 nested arrays are balanced, yet are refused as
  // an invalid request, and so are 1e999 and -1E+400, which are too large for a double.
  const struct {
    std::string request;
    bool ok;
    std::string answer;  // empty: an invalid request, whatever its words
  } cases[] = {
      {request(command::get_cli_args), true, "null"},
      {R"j({"cmd":")j" + cli_args + R"j(","args":null})j", true, "null"},
      {R"j({"cmd":"Get_Cli_Args"})j", false, refusal_text(error::unknown_command, "command Get_Cli_Args not found")},
      {request(cli_args + " "), false, refusal_text(error::unknown_command, "command " + cli_args + "  not found")},
      {request("app.name"), true, R"j("Larkspen")j"},
      {request("app.version"), true, R"j("0.1.0")j"},
      {request("app.identifier"), true, R"j("app.larkspen.Larkspen")j"},
      {request("window.title"), true, R"j("Larkspen")j"},
      {request("window.inner_size"), true, R"j({"height":800,"width":1200})j"},
      {request("window.set_title", {{"title", "x"}}), false,
       refusal_text(error::not_allowed, "Command window.set_title not allowed by ACL")},
      {request("fs.read_text_file"), false,
       refusal_text(error::not_allowed, "Command fs.read_text_file not allowed by ACL")},
      {request("menu.new"), false,
       refusal_text(error::unknown_command, "Command menu.new is not available in this host")},
      {request("event.listen", {{"event", "file-drop"}}), true, "1"},
      {request("event.listen", nlohmann::json::object()), false,
       refusal_text(error::invalid_args, "event.listen needs an event name")},
      {request("dialog.message", {{"message", "こんにちは"}}), true, "null"},
      {R"j(not json)j", false, ""},
      {R"j({"args":{}})j", false, refusal_text(error::invalid_args, "invalid request: no command name")},
      {R"j({"cmd":")j" + std::string(command::read_file_content) + R"j(","args":)j" + std::string(200, '[') +
           std::string(200, ']') + "}",
       false, ""},
      {R"j({"cmd":")j" + cli_args + R"j(","args":{"n":1e999}})j", false,
       refusal_text(error::invalid_args, "invalid request: number overflow parsing '1e999'")},
      {R"j({"cmd":"event.listen","args":{"event":"x","n":-1E+400}})j", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 80));
    const auto [ok, text] = route(c.request);
    EXPECT_EQ(ok, c.ok) << text;
    if (!c.answer.empty()) {
      EXPECT_EQ(text, c.answer);
    }
    if (!c.ok && c.answer.empty()) {
      const auto refusal = parse_json_text(text).value;
      EXPECT_EQ(refusal["code"], error::invalid_args) << text;
      EXPECT_TRUE(refusal["message"].get<std::string>().starts_with("invalid request: ")) << text;
    }
  }
  // Just one request in the table shows a message box, so a second entry would mean a refused
  // request had reached the dialogs.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].second, "こんにちは");
}

// A command named in the protocol file that no handler takes would reach
// the page as unknown.
TEST_F(RouterTest, EveryCommandOfTheProtocolReachesAHandler) {
  TempFolder dir;
  DraftCommands drafts{io, std::make_shared<DraftStore>(dir / "drafts")};
  // Drafts and questions have to be registered first, or their commands would be answered as
  // unknown.
  router.keep_drafts(drafts);
  QuestionCommand questions{dialogs, "Larkspen"};
  router.keep_questions(questions);
  for (const auto name : command::all) {
    SCOPED_TRACE(name);
    AnswerBox box;
    // With empty arguments many commands may well refuse; any code but unknown_command proves that
    // a handler took the request.
    router.route(request(name, nlohmann::json::object()), box.reply());
    dialogs.pending = nullptr;  // a dialog it opened closes unanswered
    ASSERT_TRUE(box.wait(ui));
    if (!box.answer->success) {
      EXPECT_NE(box.answer->value["code"], error::unknown_command) << to_json_text(box.answer->value);
    }
  }
}

TEST_F(RouterTest, AMessageBoxShowsAScreenfulOfAnyLengthOfText) {
  // Megabytes once held the UI thread for minutes while GTK laid them out.
  std::string huge;
  while (huge.size() < 4u << 20) huge += "一行のお知らせ\n";
  EXPECT_TRUE(route(to_json_text({{"cmd", "dialog.message"}, {"args", {{"message", huge}}}})).first);
  AnswerBox box;
  router.route(to_json_text({{"cmd", "dialog.confirm"}, {"args", {{"message", huge}, {"title", huge}}}}), box.reply());

  ASSERT_EQ(dialogs.messages.size(), 1u);
  const std::string& shown = dialogs.messages[0].second;
  EXPECT_TRUE(shown.ends_with("一行のお知らせ\n…（以下省略）")) << shown.substr(shown.size() - 60);
  // Thirty whole lines stay, each with its line break, and the note about the omitted rest follows
  // as a line without one.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 30);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  // The confirm box must cut its text in the same way as the message box.
  EXPECT_EQ(dialogs.questions[0], shown);
  // The question is still open; its reply must reach the box before the box goes.
  dialogs.pending_question = nullptr;
}

TEST_F(RouterTest, ABuiltInFileDialogRefusesAPathThatIsNotUtf8) {
  for (const char* op : {"dialog.open", "dialog.save"}) {
    SCOPED_TRACE(op);
    AnswerBox box;
    router.route(std::string(R"j({"cmd":")j") + op + R"j("})j", box.reply());
    // The byte E9 is "é" in Latin-1, but in UTF-8 it opens a three-byte sequence, which the "."
    // after it breaks. Linux allows such file names, while JSON text can't carry them, so the path
    // is refused.
    dialogs.choose({DialogChoice::Kind::local_path, "/tmp/caf\xE9.lkp"});
    ASSERT_TRUE(box.wait(ui));
    EXPECT_FALSE(box.answer->success);
    EXPECT_EQ(to_json_text(box.answer->value), refusal_text(error::invalid_path, kPathNotUtf8));
  }
}

TEST_F(RouterTest, ConfirmResolvesWithTheUsersAnswer) {
  for (bool yes : {true, false}) {
    AnswerBox box;
    router.route(R"j({"cmd":"dialog.confirm","args":{"message":"消しますか？"}})j", box.reply());
    ASSERT_TRUE(dialogs.pending_question);
    EXPECT_EQ(dialogs.questions.back(), "消しますか？");
    // Emptying the slot lets the check above prove, on the second round, that a new question was
    // asked and not the old callback found again.
    std::exchange(dialogs.pending_question, nullptr)(yes);
    ASSERT_TRUE(box.wait(ui));
    EXPECT_EQ(box.answer->value, yes);
  }
}

TEST_F(RouterTest, EventEmittedByThePageComesBackToIt) {
  EXPECT_TRUE(route(R"j({"cmd":"event.emit","args":{"event":"ping","payload":[1,"二"]}})j").first);
  ASSERT_EQ(window.events.size(), 1u);
  EXPECT_EQ(window.events[0].first, "ping");
  // The payload is compared as parsed JSON, so the array and its non-ASCII text must come through
  // unchanged.
  EXPECT_EQ(window.events[0].second, nlohmann::json::parse(R"j([1,"二"])j"));
}

}  // namespace
}  // namespace larkspen
