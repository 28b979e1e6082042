/*
 * Checks which files end up in the desktop's list of recent files. RecentFileLog wraps the page's
 * reply in one of its own; when a command answers through it, the log decides from the command,
 * its arguments and the answer whether a path was opened or saved, hands that path to RecentFiles,
 * and passes the answer on unchanged. Most tests answer the wrapped reply by hand, and the last
 * runs a real save through the router.
 */
#include "recent_files.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "json_text.hpp"
#include "request_router.hpp"
#include "routed_host.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
using nlohmann::json;
namespace command = protocol::command;
namespace error = protocol::error;

// Records each call in order and drops no duplicates, so a path that the log listed twice would
// show up twice.
struct FakeRecent : RecentFiles {
  void add(const std::string& path, const std::string& media_type) override { added.emplace_back(path, media_type); }
  std::vector<std::pair<std::string, std::string>> added;
};

class RecentFileLogTest : public ::testing::Test {
 protected:
  // Answers `command` through the log's reply; returns what the page got.
  Answer answer(std::string_view command, const json& args, Answer given) {
    AnswerBox box;
    // Answering the wrapper must also answer the page's own reply, and before this call returns,
    // as the box is read straight afterwards.
    log.watch(command, args, box.reply()).answer(std::move(given));
    EXPECT_EQ(box.count, 1);
    return *box.answer;
  }

  FakeRecent desktop;
  // One of the program's own folders is given without a final slash and the other with one; files
  // beneath either must stay off the list.
  RecentFileLog log{desktop, {"/home/u/.local/share/app.larkspen.Larkspen", "/home/u/.cache/app.larkspen.Larkspen/"}};
};

TEST_F(RecentFileLogTest, ListsWhatACommandOpenedOrSavedAndNothingElse) {
  const json opened = {{"success", true}, {"path", "/n/opened.lkp"}, {"data", {{"title", "t"}}}};
  // For a read or an overwrite the path can come only from the arguments, and for a dialog only
  // from the answer, since the user chose it there. An answer that is ok but holds a success of
  // false lists nothing, as when a save dialog is cancelled.
  const struct {
    const char* what;
    std::string_view command;
    json args;
    Answer answer;
    const char* listed;  // nullptr: nothing
  } cases[] = {
      {"a file read by path",
       command::read_file_content,
       {{"path", "/n/start.txt"}},
       Answer::ok("text"),
       "/n/start.txt"},
      {"a read that failed",
       command::read_file_content,
       {{"path", "/n/gone.lkp"}},
       Answer::error(error::system, "No such file (os error 2)", {{"errno", 2}}),
       nullptr},
      {"an overwrite",
       command::save_file_overwrite,
       {{"path", "/n/tied.lkp"}, {"data", "{}"}},
       Answer::ok({{"success", true}}),
       "/n/tied.lkp"},
      {"an overwrite that failed",
       command::save_file_overwrite,
       {{"path", "/n/ro.lkp"}, {"data", "{}"}},
       Answer::error(error::system, "Permission denied (os error 13)", {{"errno", 13}}),
       nullptr},
      {"an overwrite answered unsuccessful",
       command::save_file_overwrite,
       {{"path", "/n/no.lkp"}, {"data", "{}"}},
       Answer::ok({{"success", false}}),
       nullptr},
      {"the save dialog's choice",
       command::show_save_dialog,
       {{"defaultName", "a.lkp"}, {"data", "{}"}},
       Answer::ok({{"path", "/n/saved.lkp"}, {"success", true}}),
       "/n/saved.lkp"},
      {"a cancelled save dialog",
       command::show_save_dialog,
       {{"defaultName", "a.lkp"}, {"data", "{}"}},
       Answer::ok({{"success", false}}),
       nullptr},
      {"the open dialog's choice", command::show_open_dialog, json::object(), Answer::ok(opened), "/n/opened.lkp"},
      {"a file opened by path",
       command::open_file,
       {{"path", "/n/by-path.txt"}},
       Answer::ok({{"fileName", "by-path.txt"}, {"path", "/n/by-path.txt"}, {"success", true}, {"txtContent", ""}}),
       "/n/by-path.txt"},
      {"a file by path too large to open unasked",
       command::open_file,
       {{"path", "/n/big.lkp"}},
       Answer::error(error::too_large, "too large", {{"path", "/n/big.lkp"}, {"size", 1}}),
       nullptr},
      {"an open dialog that chose no local file", command::show_open_dialog, json::object(),
       Answer::error(error::invalid_path, "Invalid file path"), nullptr},
      {"the start-up file's name alone", command::get_cli_args, json::object(), Answer::ok("/n/start.lkp"), nullptr},
      {"a read without a path", command::read_file_content, json::object(),
       Answer::error(error::invalid_args, "missing `path`"), nullptr},
      {"a built-in operation", "app.name", json::object(), Answer::ok("Larkspen"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is emptied for each row but the log lives on, and it lists a path once. Rows that
    // expect a listing must therefore each use a different path.
    desktop.added.clear();
    const Answer got = answer(c.command, c.args, c.answer);
    EXPECT_EQ(got.success, c.answer.success);
    EXPECT_EQ(to_json_text(got.value), to_json_text(c.answer.value)) << "the page's answer is unchanged";
    if (c.listed) {
      ASSERT_EQ(desktop.added.size(), 1u);
      EXPECT_EQ(desktop.added[0].first, c.listed);
    } else {
      EXPECT_TRUE(desktop.added.empty());
    }
  }
}

TEST_F(RecentFileLogTest, EachPathOnceAndNeverTheProgramsOwnFiles) {
  for (int save = 0; save < 3; ++save)
    answer(command::save_file_overwrite, {{"path", "/n/typing.lkp"}, {"data", "{}"}}, Answer::ok({{"success", true}}));
  // With the three saves above this makes four answers for one path, and they must leave one
  // entry.
  answer(command::read_file_content, {{"path", "/n/typing.lkp"}}, Answer::ok("{}"));
  for (const char* own :
       {"/home/u/.local/share/app.larkspen.Larkspen/drafts/42/tab.json", "/home/u/.cache/app.larkspen.Larkspen/x.lkp"})
    answer(command::read_file_content, {{"path", own}}, Answer::ok("{}"));
  // This folder's name begins with the name of an own folder but is a different folder. Comparing
  // prefixes without a slash at the end would leave the user's note out.
  answer(command::read_file_content, {{"path", "/home/u/.local/share/app.larkspen.Larkspen-notes/n.lkp"}},
         Answer::ok("{}"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/n/typing.lkp", "application/json"},
      {"/home/u/.local/share/app.larkspen.Larkspen-notes/n.lkp", "application/json"}};
  EXPECT_EQ(desktop.added, expected);
}

TEST_F(RecentFileLogTest, AReplyDroppedUnansweredStillClosesThePagesChannel) {
  // The inner scope destroys the wrapper before it is answered. The page must still get exactly
  // one reply, a refusal with the channel_closed code, or it would wait for ever; nothing was
  // read, so nothing is listed.
  AnswerBox box;
  { Reply watched = log.watch(command::read_file_content, {{"path", "/n/a.lkp"}}, box.reply()); }
  ASSERT_EQ(box.count, 1);
  EXPECT_FALSE(box.answer->success);
  EXPECT_EQ(to_json_text(box.answer->value), refusal_text(error::channel_closed, Reply::kChannelClosed));
  EXPECT_TRUE(desktop.added.empty());
}

TEST(RecentMediaType, TextFilesAreTextEverythingElseIsANote) {
  // The last extension decides, and its case does not matter: A.TXT is text, a.txt.lkp is a note,
  // and a file called txt has no extension and so is a note too.
  const std::pair<const char*, const char*> cases[] = {
      {"/n/a.txt", "text/plain"},           {"/n/A.TXT", "text/plain"},        {"a.Txt", "text/plain"},
      {"/n/a.lkp", "application/json"},     {"/n/a.json", "application/json"}, {"/n/noext", "application/json"},
      {"/n/a.txt.lkp", "application/json"}, {"txt", "application/json"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(recent_media_type(path), type) << path;
}

// The router puts the log between the page and the commands: a note saved
// through the save dialog is listed once it is on disk.
TEST(RecentFilesThroughTheRouter, ASaveDialogChoiceIsListedAfterTheWrite) {
  RoutedHost host;
  auto& ui = host.ui;
  auto& dialogs = host.dialogs;
  auto& router = host.router;
  FakeRecent desktop;
  // No own folders are given, so the temporary folder cannot be taken for one.
  RecentFileLog log{desktop, {}};
  router.keep_recent_files(log);
  TempFolder dir;

  AnswerBox box;
  router.route(to_json_text({{"cmd", command::show_save_dialog}, {"args", {{"defaultName", "a.lkp"}, {"data", "{}"}}}}),
               box.reply());
  EXPECT_TRUE(desktop.added.empty()) << "nothing is listed before the user chose";
  // The choice lets the save go on. Once the wait has seen its answer, both the file on disk and
  // the entry in the list must be there.
  dialogs.choose({DialogChoice::Kind::local_path, dir / "chosen.lkp"});
  ASSERT_TRUE(box.wait(ui));
  ASSERT_TRUE(box.answer->success);
  EXPECT_EQ(read_bytes(dir / "chosen.lkp"), "{}");
  const std::vector<std::pair<std::string, std::string>> expected = {{dir / "chosen.lkp", "application/json"}};
  EXPECT_EQ(desktop.added, expected);
}

}  // namespace
}  // namespace larkspen
