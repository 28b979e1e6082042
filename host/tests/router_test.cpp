#include "request_router.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.hpp"
#include "json_text.hpp"
#include "path_check.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;

class RouterTest : public ::testing::Test {
 protected:
  std::pair<bool, std::string> route(const std::string& request) {
    AnswerBox box;
    router.route(request, box.reply());
    EXPECT_TRUE(box.wait(ui)) << request;
    EXPECT_EQ(box.count, 1);
    return {box.answer->success, to_json_text(box.answer->value)};
  }

  AppContext context = build_app_context();
  FakeUi ui;
  FakeDialogs dialogs;
  FakeWindow window;
  SerialWorker io{ui};
  CommandHandler commands{{"larkspen"}, dialogs, io, "Larkspen"};
  BuiltinHandler builtins{context, dialogs, window};
  RequestRouter router{commands, builtins, "main"};
};

TEST_F(RouterTest, AnswersOrRefusesEachKindOfRequest) {
  const struct {
    std::string request;
    bool ok;
    std::string answer;
  } cases[] = {
      {R"j({"cmd":"get_cli_args"})j", true, "null"},
      {R"j({"cmd":"get_cli_args","args":null})j", true, "null"},
      {R"j({"cmd":"Get_Cli_Args"})j", false, R"j("command Get_Cli_Args not found")j"},
      {R"j({"cmd":"get_cli_args "})j", false, R"j("command get_cli_args  not found")j"},
      {R"j({"cmd":"app.name"})j", true, R"j("Larkspen")j"},
      {R"j({"cmd":"app.version"})j", true, R"j("0.1.0")j"},
      {R"j({"cmd":"app.identifier"})j", true, R"j("app.larkspen.Larkspen")j"},
      {R"j({"cmd":"window.title"})j", true, R"j("Larkspen")j"},
      {R"j({"cmd":"window.inner_size"})j", true, R"j({"height":800,"width":1200})j"},
      {R"j({"cmd":"window.set_title","args":{"title":"x"}})j", false,
       R"j("Command window.set_title not allowed by ACL")j"},
      {R"j({"cmd":"fs.read_text_file"})j", false, R"j("Command fs.read_text_file not allowed by ACL")j"},
      {R"j({"cmd":"menu.new"})j", false, R"j("Command menu.new is not available in this host")j"},
      {R"j({"cmd":"event.listen","args":{"event":"file-drop"}})j", true, "1"},
      {R"j({"cmd":"event.listen","args":{}})j", false, R"j("event.listen needs an event name")j"},
      {R"j({"cmd":"dialog.message","args":{"message":"こんにちは"}})j", true, "null"},
      {R"j(not json)j", false, ""},
      {R"j({"args":{}})j", false, R"j("invalid request: no command name")j"},
      {R"j({"cmd":"read_file_content","args":)j" + std::string(200, '[') + std::string(200, ']') + "}", false, ""},
      {R"j({"cmd":"get_cli_args","args":{"n":1e999}})j", false,
       R"j("invalid request: number overflow parsing '1e999'")j"},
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
      EXPECT_TRUE(text.starts_with(R"j("invalid request: )j")) << text;
    }
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].second, "こんにちは");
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
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 30);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], shown);
}

TEST_F(RouterTest, ABuiltInFileDialogRefusesAPathThatIsNotUtf8) {
  for (const char* op : {"dialog.open", "dialog.save"}) {
    SCOPED_TRACE(op);
    AnswerBox box;
    router.route(std::string(R"j({"cmd":")j") + op + R"j("})j", box.reply());
    dialogs.choose({DialogChoice::Kind::local_path, "/tmp/caf\xE9.lkp"});
    ASSERT_TRUE(box.wait(ui));
    EXPECT_FALSE(box.answer->success);
    EXPECT_EQ(box.answer->value, kPathNotUtf8);
  }
}

TEST_F(RouterTest, ConfirmResolvesWithTheUsersAnswer) {
  for (bool yes : {true, false}) {
    AnswerBox box;
    router.route(R"j({"cmd":"dialog.confirm","args":{"message":"消しますか？"}})j", box.reply());
    ASSERT_TRUE(dialogs.pending_question);
    EXPECT_EQ(dialogs.questions.back(), "消しますか？");
    std::exchange(dialogs.pending_question, nullptr)(yes);
    ASSERT_TRUE(box.wait(ui));
    EXPECT_EQ(box.answer->value, yes);
  }
}

TEST_F(RouterTest, EventEmittedByThePageComesBackToIt) {
  EXPECT_TRUE(route(R"j({"cmd":"event.emit","args":{"event":"ping","payload":[1,"二"]}})j").first);
  ASSERT_EQ(window.events.size(), 1u);
  EXPECT_EQ(window.events[0].first, "ping");
  EXPECT_EQ(window.events[0].second, nlohmann::json::parse(R"j([1,"二"])j"));
}

}  // namespace
}  // namespace larkspen
