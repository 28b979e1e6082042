/*
 * Drives CommandHandler through the commands a page sends and checks the exact JSON that comes
 * back, together with what is left on disk. The CommandsTest fixture joins the handler to a fake
 * UI, a fake dialog service and a worker, and gives it a temporary folder for its files. A test
 * sends a command with its arguments, plays the user if a dialog opened, then waits on an
 * AnswerBox for the answer. The handler remembers files it has read or written, so the order of
 * calls inside a test often decides whether a later save is accepted or refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "command_handler.hpp"
#include "drafts_store.hpp"
#include "fakes.hpp"
#include "file_io.hpp"
#include "json_text.hpp"
#include "known_files.hpp"
#include "path_check.hpp"
#include "protocol_names.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
using nlohmann::json;
namespace command = protocol::command;
namespace error = protocol::error;

// "<device>:<inode>" of the file a path names now, links followed.
std::string identity_on_disk(const std::string& path) {
  // Zeroed first, because a failed EXPECT_EQ does not return: the function then goes on and
  // answers "0:0" instead of reading an uninitialised struct.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The operating system's refusal for `errno`.
std::string system_refusal(const std::string& message, int number) {
  // The number travels as a JSON detail besides standing in the message text, so an expected value
  // such as "(os error 2)" needs the matching 2 as its second argument.
  return refusal_text(error::system, message, {{"errno", number}});
}

// Members are built in the order they are declared, and the order matters: `io` takes `ui`, and
// `handler` takes both `dialogs` and `io`. Moving `handler` above them would hand it references to
// objects not yet constructed.
class CommandsTest : public ::testing::Test {
 protected:
  // The answer as the page receives it: ok flag and the JSON text.
  std::pair<bool, std::string> call(std::string_view name, json args = json::object()) {
    // The box lives on this stack frame, so the wait must come before the return. That makes
    // `call` fit only for commands that answer without a user; a command that opens a dialog would
    // wait here with nobody to choose, and goes through `start` instead.
    AnswerBox box;
    handler.handle(name, std::move(args), box.reply());
    EXPECT_TRUE(box.wait(ui)) << name;
    // One command gives one answer: a second reply sent before the wait ends is caught here, in
    // each test that uses `call`.
    EXPECT_EQ(box.count, 1);
    return {box.answer->success, to_json_text(box.answer->value)};
  }
  // Starts a dialog command; the test then plays the user.
  AnswerBox* start(std::string_view name, json args = json::object()) {
    // The box outlives this call because the fixture owns it; the returned pointer must not be
    // deleted.
    auto* box = &boxes.emplace_back();
    handler.handle(name, std::move(args), box->reply());
    return box;
  }
  // Waits like `call`, but leaves the answer count alone; a test that cares about a double reply
  // checks `count` itself.
  std::pair<bool, std::string> finish(AnswerBox* box) {
    EXPECT_TRUE(box->wait(ui));
    return {box->answer->success, to_json_text(box->answer->value)};
  }

  // Writes a file, has the user choose it in the open dialog, returns the answer.
  std::pair<bool, std::string> open_chosen(const std::string& name, const std::string& content) {
    // The file has to exist before the choice is reported, and the dialog has to be open before
    // there is anything to choose, hence write, start, choose, finish.
    write_bytes(dir / name, content);
    auto* box = start(command::show_open_dialog);
    dialogs.choose({DialogChoice::Kind::local_path, dir / name});
    return finish(box);
  }

  FakeUi ui;
  FakeDialogs dialogs;
  SerialWorker io{ui};
  // A program name, a flag and one note: get_cli_args has to pass over the first two and answer
  // "notes.json".
  CommandHandler handler{{"/usr/bin/larkspen", "--flag", "notes.json"}, dialogs, io, "Larkspen"};
  TempFolder dir;
  // A deque, since growing it at the end leaves earlier elements where they are. With a vector,
  // the pointers `start` gave out would dangle as soon as a further command made it reallocate.
  std::deque<AnswerBox> boxes;
};

// Covers a missing key, a value of the wrong type and arguments that are no object at all, for
// required and optional keys alike. An optional key may be left out, but once present it must have
// the right type.
TEST_F(CommandsTest, BadArgumentsAreRefusedBeforeAnythingRuns) {
  // Never created by the test, so its existence at the end can only mean that a refused save wrote
  // it.
  const std::string target = dir / "untouched.lkp";
  const struct {
    std::string_view command;
    json args;
    // The argument the message must blame, backquotes included. Where two are wrong, as with a
    // null `path` and a numeric `data`, the expected name is `path`.
    const char* names;
  } cases[] = {
      {command::read_file_content, json::object(), "`path`"},
      {command::read_file_content, {{"path", 5}}, "`path`"},
      {command::read_file_content, json::array(), "`path`"},
      {command::save_file_overwrite, {{"path", target}}, "`data`"},
      {command::save_file_overwrite, {{"data", "x"}}, "`path`"},
      {command::save_file_overwrite, {{"path", nullptr}, {"data", 1}}, "`path`"},  // first key first
      {command::show_save_dialog, {{"defaultName", 1}, {"data", "x"}}, "`defaultName`"},
      {command::show_save_dialog, {{"defaultName", "a.lkp"}}, "`data`"},
      {command::show_save_dialog, {{"defaultName", "a.lkp"}, {"data", "x"}, {"text", 1}}, "`text`"},
      {command::save_file_overwrite, {{"path", target}, {"data", "x"}, {"force", "yes"}}, "`force`"},
      {command::open_file, {{"force", true}}, "`path`"},
      {command::open_file, {{"path", target}, {"force", 1}}, "`force`"},
      {command::open_file, {{"path", target}, {"encoding", "KOI8-R"}}, "`encoding`"},
      {command::save_file_overwrite, {{"path", target}, {"data", "x"}, {"encoding", 8}}, "`encoding`"},
      {command::save_file_overwrite, {{"path", target}, {"data", "x"}, {"byteForms", true}}, "`byteForms`"},
      {command::show_save_dialog, {{"defaultName", "a.lkp"}, {"data", "x"}, {"openIdentities", "1:2"}},
       "`openIdentities`"},
      {command::show_save_dialog, {{"defaultName", "a.lkp"}, {"data", "x"}, {"openIdentities", {"1:2", 3}}},
       "`openIdentities`"},
  };
  // Only the start of the message is fixed, for example "invalid args `path` for command `", the
  // command's name and "`: ". The explanation after the colon may change without breaking this
  // test.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto [ok, text] = call(c.command, c.args);
    EXPECT_FALSE(ok);
    const json refusal = parse_json_text(text).value;
    EXPECT_EQ(refusal["code"], error::invalid_args) << text;
    const std::string message = refusal["message"];
    EXPECT_TRUE(message.starts_with("invalid args " + std::string(c.names) + " for command `" +
                                    std::string(c.command) + "`: "))
        << message;
  }
  // Several rows pass a good `path` and `data` and spoil only a later key such as `force`. If the
  // handler wrote before it had checked all the arguments, the file would be here.
  EXPECT_FALSE(std::filesystem::exists(target));
  // The same for show_save_dialog: a bad `text` or `openIdentities` must be found before the user
  // is shown a dialog, not after a name was chosen.
  EXPECT_TRUE(dialogs.requests.empty());
}

// The page decides on the code alone: every kind of refusal must carry its
// own, with the facts it needs to ask the user where there are any.
TEST_F(CommandsTest, EachKindOfRefusalCarriesItsCode) {
  // Sixteen bytes lets the small files of this test through, the longest being the 12 bytes of
  // {"theirs":1}, while big.lkp, with 20 spaces and two braces, holds 22 and is stopped.
  handler.ask_before_opening_above(16);
  // A UTF-8 character cannot begin with 0x83, so these two bytes fail as UTF-8 from the first one.
  write_bytes(dir / "sjis.txt", "\x83\x81");
  write_bytes(dir / "big.lkp", std::string(20, ' ') + "{}");
  write_bytes(dir / "known.lkp", "{}");
  mkfifo((dir / "pipe").c_str(), 0600);
  // Plays a whole dialog: with a choice the user picks it, and without one the pending callback is
  // destroyed unanswered, which the page must hear as channel_closed rather than wait for ever.
  const auto chosen = [&](std::string_view name, std::optional<DialogChoice> choice, json args = json::object()) {
    auto* box = start(name, std::move(args));
    if (choice)
      dialogs.choose(*choice);
    else
      dialogs.pending = nullptr;
    return finish(box);
  };
  const auto opened = [&](const std::string& file) {
    return chosen(command::show_open_dialog, DialogChoice{DialogChoice::Kind::local_path, dir / file});
  };
  // The `ask` functions run in table order, in the loop below, and share the files written above.
  // The two rows about known.lkp depend on that: the second starts from the content the first left
  // behind.
  const struct {
    const char* what;
    std::function<std::pair<bool, std::string>()> ask;
    std::string_view code;
    // Null stands for a refusal without a `details` field, which is not the same as one whose
    // details are empty.
    json details;
  } cases[] = {
      {"an unknown command", [&] { return call("read_file"); }, error::unknown_command, nullptr},
      {"a missing argument", [&] { return call(command::read_file_content); }, error::invalid_args, nullptr},
      {"a path holding NUL", [&] { return call(command::read_file_content, {{"path", std::string("a\0b", 3)}}); },
       error::invalid_path, nullptr},
      {"a dialog's choice that is no local path",
       [&] { return chosen(command::show_open_dialog, DialogChoice{DialogChoice::Kind::not_local, "sftp://h/a"}); },
       error::invalid_path, nullptr},
      {"a missing file", [&] { return call(command::read_file_content, {{"path", dir / "missing"}}); },
       error::system, {{"errno", ENOENT}}},
      {"a folder written", [&] { return call(command::save_file_overwrite, {{"path", dir.path()}, {"data", ""}}); },
       error::system, {{"errno", EISDIR}}},
      {"a pipe", [&] { return call(command::read_file_content, {{"path", dir / "pipe"}}); },
       error::not_regular_file, nullptr},
      {"text that is not UTF-8", [&] { return call(command::read_file_content, {{"path", dir / "sjis.txt"}}); },
       error::not_utf8, nullptr},
      {"a note that is not JSON", [&] { return open_chosen("words.lkp", "plain words"); }, error::not_json, nullptr},
      {"a text file in no encoding known", [&] { return open_chosen("odd.txt", "\x81"); }, error::not_decodable,
       nullptr},
      {"a text file not in the encoding asked for",
       [&] { return call(command::open_file, {{"path", dir / "sjis.txt"}, {"encoding", "UTF-8"}}); },
       error::not_decodable, {{"encoding", "UTF-8"}}},
      {"a character the file's encoding cannot hold",
       [&] {
         // The four bytes are a single character, and the details must give it back whole so that
         // the page can show the user which one does not fit.
         return call(command::save_file_overwrite,
                     {{"path", dir / "sjis.txt"}, {"data", "\xF0\x9F\x98\x80"}, {"encoding", "Shift_JIS"}});
       },
       error::unencodable, {{"character", "\xF0\x9F\x98\x80"}, {"encoding", "Shift_JIS"}}},
      {"an empty note", [&] { return open_chosen("void.lkp", ""); }, error::not_json, {{"empty", true}}},
      {"a file over the limit", [&] { return call(command::read_file_content, {{"path", dir / "big.lkp"}}); },
       error::too_large, {{"path", dir / "big.lkp"}, {"size", 22}}},
      {"a file over the limit in the open dialog", [&] { return opened("big.lkp"); }, error::too_large,
       {{"path", dir / "big.lkp"}, {"size", 22}}},
      {"a file changed since it was read",
       [&] {
         // This read is what makes the file known; without it there would be nothing to compare
         // with and the save would go ahead. EXPECT is used because ASSERT cannot return from a
         // lambda that has a result.
         EXPECT_TRUE(call(command::read_file_content, {{"path", dir / "known.lkp"}}).first);
         write_bytes(dir / "known.lkp", "{\"theirs\":1}");
         return call(command::save_file_overwrite, {{"path", dir / "known.lkp"}, {"data", "{}"}});
       },
       error::changed_on_disk, nullptr},
      {"a file removed since it was read",
       [&] {
         // Read again, because the previous row left other bytes in the file. The host now knows
         // the current content, and the removal is the only change left to report.
         EXPECT_TRUE(call(command::read_file_content, {{"path", dir / "known.lkp"}}).first);
         std::filesystem::remove(dir / "known.lkp");
         return call(command::save_file_overwrite, {{"path", dir / "known.lkp"}, {"data", "{}"}});
       },
       error::not_found, {{"path", dir / "known.lkp"}}},
      {"a dialog that never answers",
       [&] { return chosen(command::show_save_dialog, std::nullopt, {{"defaultName", "a"}, {"data", ""}}); },
       error::channel_closed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [ok, text] = c.ask();
    // Fatal, as the lines below take the text apart as a refusal; a successful answer would only
    // produce misleading failures there.
    ASSERT_FALSE(ok) << text;
    const json refusal = parse_json_text(text).value;
    ASSERT_TRUE(refusal.is_object()) << text;
    // Two fields are `code` and `message`, the third is `details`. Counting them catches a field
    // the page was never promised as well as details missing where they are due.
    EXPECT_EQ(refusal.size(), c.details.is_null() ? 2u : 3u) << text;
    EXPECT_EQ(refusal.value("code", ""), c.code) << text;
    EXPECT_FALSE(refusal.value("message", "").empty()) << text;
    if (!c.details.is_null()) {
      EXPECT_EQ(refusal["details"], c.details) << text;
    }
  }
}

// Answers are compared as JSON text, so the quotation marks inside the raw string belong to the
// expected value.
TEST_F(CommandsTest, CliArgumentIgnoresItsArgumentsAndAnswersTheFirstNoteFile) {
  EXPECT_EQ(call(command::get_cli_args, {{"anything", true}}),
            std::make_pair(true, std::string(R"j("notes.json")j")));
}

// Reading gives back the text as it stands, line endings and byte-order mark included. Pipes and
// devices are refused by kind: a read of /dev/zero would never end, and opening a pipe nobody
// writes to can block.
TEST_F(CommandsTest, ReadAnswersTextOrTheSystemsError) {
  write_bytes(dir / "memo.txt", "一行目\r\n二行目\n");
  // The same content is refused when it is opened as a note, since a byte-order mark is not JSON;
  // read_file_content does not parse what it reads.
  write_bytes(dir / "bom.lkp", "\xEF\xBB\xBF{}");
  write_bytes(dir / "empty.txt", "");
  write_bytes(dir / "sjis.txt", "\x83\x81\x83\x82");
  mkfifo((dir / "pipe").c_str(), 0600);
  // Two links that point at each other, so following either one never reaches a file and the
  // system gives up with ELOOP.
  std::filesystem::create_symlink("loop-b", dir / "loop-a");
  std::filesystem::create_symlink("loop-a", dir / "loop-b");
  const struct {
    std::string path;
    bool ok;
    std::string text;
  } cases[] = {
      {dir / "memo.txt", true, R"j("一行目\r\n二行目\n")j"},
      {dir / "bom.lkp", true, "\"\xEF\xBB\xBF{}\""},  // the mark stays as U+FEFF
      {dir / "empty.txt", true, R"j("")j"},
      {dir / "sjis.txt", false, refusal_text(error::not_utf8, "stream did not contain valid UTF-8")},
      {dir / "missing.lkp", false, system_refusal("No such file or directory (os error 2)", 2)},
      {dir.path().string(), false, system_refusal("Is a directory (os error 21)", 21)},
      {dir / "pipe", false, refusal_text(error::not_regular_file, kNotRegularFile)},
      {"/dev/zero", false, refusal_text(error::not_regular_file, kNotRegularFile)},
      {dir / "loop-a", false, system_refusal("Too many levels of symbolic links (os error 40)", 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call(command::read_file_content, {{"path", c.path}}), std::make_pair(c.ok, c.text));
  }
}

TEST_F(CommandsTest, OverwriteReplacesTheWholeFileAndKeepsItsPermissions) {
  const std::string path = dir / "note.lkp";
  // Far longer than the six bytes of the new text. A write that did not shorten the file would
  // leave a tail of x behind, and the content check below would show it.
  write_bytes(path, std::string(5000, 'x'));
  // Set with chmod, which the umask does not touch, so the mode to be kept is known exactly.
  chmod(path.c_str(), 0640);
  const auto answer = call(command::save_file_overwrite, {{"path", path}, {"data", "短い"}});
  // The identity is taken from the disk after the save, because replacing a file can give it a new
  // inode. The keys come in alphabetical order, and since the text is compared byte for byte, that
  // order counts.
  EXPECT_EQ(answer, std::make_pair(true, R"j({"identity":")j" + identity_on_disk(path) + R"j(","success":true})j"));
  EXPECT_EQ(read_bytes(path), "短い");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions together with the set-id and
  // sticky bits, so a lost or an added one would both show.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(CommandsTest, OverwriteThroughASymbolicLinkKeepsTheLink) {
  const std::string real = dir / "real.lkp";
  const std::string link = dir / "link.lkp";
  write_bytes(real, "old");
  // The link's target is relative, so it is looked up from the link's own folder and not from the
  // test's working directory.
  std::filesystem::create_symlink("real.lkp", link);
  EXPECT_TRUE(call(command::save_file_overwrite, {{"path", link}, {"data", "new"}}).first);
  // A rename onto the link's own path would put a plain file in its place and leave real.lkp old.
  // The link must still be a link and the new bytes must lie behind it.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(real), "new");
}

TEST_F(CommandsTest, OverwriteFailuresAnswerTheSystemsErrorAndCreateNothing) {
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {dir / "no-such-folder/note.lkp", system_refusal("No such file or directory (os error 2)", 2)},
      {dir.path().string(), system_refusal("Is a directory (os error 21)", 21)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call(command::save_file_overwrite, {{"path", c.path}, {"data", "x"}}), std::make_pair(false, c.text));
  }
  // A save does not create missing parent folders; a wrong path is reported, not made true.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

TEST_F(CommandsTest, APathHoldingANulIsRefusedByEveryFileCommand) {
  write_bytes(dir / "secret.txt", "secret");
  // The explicit length is needed, as a plain literal would end at the NUL: 10 for "secret.txt", 1
  // for the NUL and 4 for ".lkp" make 15. A system call reads the path only up to the NUL, so
  // without the check it would reach secret.txt, a file that exists.
  const std::string cut = dir / std::string("secret.txt\0.lkp", 15);
  const auto refused = std::make_pair(false, refusal_text(error::invalid_path, kPathHoldsNul));
  EXPECT_EQ(call(command::read_file_content, {{"path", cut}}), refused);
  EXPECT_EQ(call(command::save_file_overwrite, {{"path", cut}, {"data", "overwritten"}}), refused);
  // Proves that the refused save did not go to the file the cut path would have named.
  EXPECT_EQ(read_bytes(dir / "secret.txt"), "secret");
}

// Opening a pipe for writing blocks until somebody reads from it. Commands on files share one
// worker, so a single such save could hold up everything after it.
TEST_F(CommandsTest, ASaveToAPipeIsRefusedAndTheWorkerGoesOn) {
  const std::string pipe = dir / "pipe.lkp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto* box = start(command::save_file_overwrite, {{"path", pipe}, {"data", "x"}});
  // Bounded: a worker stuck on the pipe would never answer.
  if (!box->wait(ui, std::chrono::seconds(5))) {
    ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));  // lets it go
    FAIL() << "no answer within 5 s";
  }
  EXPECT_EQ(finish(box), std::make_pair(false, refusal_text(error::not_regular_file, kNotRegularFile)));
  // A second command through the same worker shows that it is free again, which the refusal alone
  // would not.
  write_bytes(dir / "after.txt", "still reading");
  EXPECT_EQ(call(command::read_file_content, {{"path", dir / "after.txt"}}), std::make_pair(true, std::string(R"j("still reading")j")));
}

TEST_F(CommandsTest, WritesToOneFileHappenInArrivalOrder) {
  const std::string path = dir / "order.lkp";
  std::vector<AnswerBox*> started;
  // All twenty are started before any is awaited. The sizes fall from 2,000,000 bytes of 'a' to
  // 100,000 of 't', so if the writes ran side by side, the early long ones would tend to finish
  // last and win.
  for (int i = 0; i < 20; ++i)
    started.push_back(start(command::save_file_overwrite, {{"path", path}, {"data", std::string(100000 * (20 - i), 'a' + i)}}));
  for (auto* box : started) EXPECT_TRUE(finish(box).first);
  // The last command sent decides the content, 'a' + 19 being 't'. The exact length also rules out
  // a remainder of one of the longer writes.
  EXPECT_EQ(read_bytes(path), std::string(100000, 'a' + 19));
}

TEST_F(CommandsTest, SaveDialogWritesTheChosenFileAndAnswersPathBeforeSuccess) {
  auto* box = start(command::show_save_dialog, {{"defaultName", "無題.lkp"}, {"data", "{\"title\":\"t\"}"}});
  // Checked before any wait: the dialog is asked for during `handle` itself, without a turn of the
  // worker or the UI.
  ASSERT_EQ(dialogs.requests.size(), 1u);
  const auto& request = dialogs.requests[0];
  EXPECT_EQ(request.kind, FileDialogRequest::Kind::save);
  EXPECT_EQ(request.proposed_name, "無題.lkp");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].label, "Larkspen ファイル");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"lkp"});
  EXPECT_EQ(request.default_extension, "lkp");

  // Another name than the one proposed, because what the user chooses decides where the file goes
  // and the proposal is only a suggestion.
  const std::string path = dir / "memo.lkp";
  dialogs.choose({DialogChoice::Kind::local_path, path});
  const auto answer = finish(box);
  EXPECT_EQ(answer, std::make_pair(true, R"j({"identity":")j" + identity_on_disk(path) + R"j(","path":")j" + path +
                                             R"j(","success":true})j"));
  EXPECT_EQ(read_bytes(path), "{\"title\":\"t\"}");
}

// Beside the tab's file, else where the user last chose (kept in the
// profile across runs), else the desktop's default; a folder that is gone
// is passed over.
TEST_F(CommandsTest, DialogsStartBesideTheFileElseWhereTheUserLastChose) {
  // The file in which the last folder is kept between runs. It does not exist yet, so the first
  // dialog has nothing to go by.
  const std::string state = dir / "last-folder";
  const std::string work = dir / "work";
  const std::string other = dir / "other";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(other);
  handler.start_dialogs_from(std::make_shared<DialogFolders>(state));
  // Opens a dialog, notes the folder it would start in and cancels it with an empty choice.
  // Cancelling matters: a real choice would change the remembered folder and so the result of the
  // following rows.
  auto start_of = [&](std::string_view name, json args) {
    auto* box = start(name, std::move(args));
    const std::string folder = dialogs.requests.back().start_folder;
    dialogs.choose({});
    finish(box);
    return folder;
  };
  auto save_near = [](const std::string& near) { return json{{"defaultName", "a.lkp"}, {"data", "{}"}, {"near", near}}; };
  EXPECT_EQ(start_of(command::show_open_dialog, json::object()), "") << "nothing chosen yet";

  // The one real choice in this test; from here on `other` is the remembered folder that the table
  // falls back to.
  write_bytes(other + "/b.lkp", "{}");
  auto* box = start(command::show_open_dialog);
  dialogs.choose({DialogChoice::Kind::local_path, other + "/b.lkp"});
  finish(box);

  struct Case {
    const char* what;
    std::string_view command;
    json args;
    std::string folder;
  };
  // It is the folder that must exist, not the file: work/n.lkp is never written, yet its dialog
  // starts in `work`. The folder of gone/n.lkp is missing and a bare "n.lkp" names no folder, so
  // both end up in `other`.
  const Case cases[] = {
      {"open, no tied file: the last folder", command::show_open_dialog, json::object(), other},
      {"open beside the tied file", command::show_open_dialog, {{"near", work + "/n.lkp"}}, work},
      {"save beside the tied file", command::show_save_dialog, save_near(work + "/n.lkp"), work},
      {"a tied file whose folder is gone", command::show_save_dialog, save_near(dir / "gone/n.lkp"), other},
      {"a relative path is no file", command::show_open_dialog, {{"near", "n.lkp"}}, other},
  };
  for (const auto& c : cases) EXPECT_EQ(start_of(c.command, c.args), c.folder) << c.what;

  // A fresh object on the same state file stands for the next run, so the folder can only have
  // come from the disk. The empty argument means that no file is tied to the dialog.
  EXPECT_EQ(DialogFolders(state).start_for(""), other) << "kept for the next run";
  std::filesystem::remove_all(other);
  EXPECT_EQ(DialogFolders(state).start_for(""), "") << "a kept folder that is gone";
  EXPECT_FALSE(call(command::show_open_dialog, {{"near", 1}}).first) << "near must be a string";
}

// Cancelling is an ordinary answer with success false, not an error. A choice that is no local
// path and a dialog that vanishes are refusals, and they carry different codes so that the page
// can tell them apart.
TEST_F(CommandsTest, DialogEndingsOtherThanAChoice) {
  const struct {
    std::string_view command;
    std::optional<DialogChoice> choice;  // none: the dialog never reports back
    std::pair<bool, std::string> answer;
  } cases[] = {
      {command::show_save_dialog, DialogChoice{}, {true, R"j({"success":false})j"}},
      {command::show_open_dialog, DialogChoice{}, {true, R"j({"success":false})j"}},
      {command::show_save_dialog, DialogChoice{DialogChoice::Kind::not_local, "sftp://host/a.lkp"},
       {false, refusal_text(error::invalid_path, "Invalid file path")}},
      {command::show_open_dialog, DialogChoice{DialogChoice::Kind::not_local, "sftp://host/a.lkp"},
       {false, refusal_text(error::invalid_path, "Invalid file path")}},
      {command::show_save_dialog, std::nullopt,
       {false, refusal_text(error::channel_closed, "the answer channel closed without an answer")}},
      {command::show_open_dialog, std::nullopt,
       {false, refusal_text(error::channel_closed, "the answer channel closed without an answer")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // One set of arguments serves both commands: show_open_dialog passes over the keys it does not
    // use.
    auto* box = start(c.command, {{"defaultName", "a.lkp"}, {"data", "x"}});
    if (c.choice)
      dialogs.choose(*c.choice);
    else
      dialogs.pending = nullptr;  // the dialog service drops the callback
    EXPECT_EQ(finish(box), c.answer);
    // `finish` does not count answers, so a callback that replies and then replies again on being
    // dropped would go unnoticed without this.
    EXPECT_EQ(box->count, 1);
  }
  // A default directory_iterator is the end, so this counts the folder's entries: none of the
  // endings, the save dialogs included, may leave a file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(CommandsTest, OpenDialogClassifiesTheChosenFile) {
  // Nesting is allowed up to 128 levels. The 128 brackets here must open, and the 129 of the next
  // line must fail at column 129, where the first bracket too many stands.
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  // For text, `baseName` loses every ".txt" in whatever case, not just the last: "a.txt.txt" gives
  // "a" and "my.txtnotes.txt" gives "mynotes". For notes, a repeated key keeps its last value, so
  // "b":1 followed by "b":3 answers 3, keys come out sorted, and integers at both ends of the
  // 64-bit range keep every digit.
  const struct {
    const char* name;
    std::string content;
    bool ok;
    std::string answer;  // with @ standing for the folder and # for the file's identity
  } cases[] = {
      {"memo.txt", "a\r\nb\n", true,
       R"j({"baseName":"memo","encoding":"UTF-8","fileName":"memo.txt","identity":"#","path":"@/memo.txt","success":true,"txtContent":"a\r\nb\n"})j"},
      {"a.txt.txt", "", true,
       R"j({"baseName":"a","encoding":"UTF-8","fileName":"a.txt.txt","identity":"#","path":"@/a.txt.txt","success":true,"txtContent":""})j"},
      {"my.txtnotes.txt", "x", true,
       R"j({"baseName":"mynotes","encoding":"UTF-8","fileName":"my.txtnotes.txt","identity":"#","path":"@/my.txtnotes.txt","success":true,"txtContent":"x"})j"},
      {"note.lkp", R"j({"title":"t","content":"<p>c</p>","imageData":{},"date":"d","lastEdited":"l"})j", true,
       R"j({"data":{"content":"<p>c</p>","date":"d","imageData":{},"lastEdited":"l","title":"t"},"identity":"#","path":"@/note.lkp","success":true})j"},
      {"list.json", " [1, 2.5, 18446744073709551615, -9223372036854775808]\r\n", true,
       R"j({"data":[1,2.5,18446744073709551615,-9223372036854775808],"identity":"#","path":"@/list.json","success":true})j"},
      {"dupes.lkp", R"j({"b":1,"a":{"z":1,"y":2},"b":3})j", true,
       R"j({"data":{"a":{"y":2,"z":1},"b":3},"identity":"#","path":"@/dupes.lkp","success":true})j"},
      // Any other name is text: chosen under 「すべてのファイル」.
      {"notes.md", R"j("just a string")j", true,
       R"j({"baseName":"notes.md","encoding":"UTF-8","fileName":"notes.md","identity":"#","path":"@/notes.md","success":true,"txtContent":"\"just a string\""})j"},
      {"NOTES.TXT", "plain words", true,
       R"j({"baseName":"NOTES","encoding":"UTF-8","fileName":"NOTES.TXT","identity":"#","path":"@/NOTES.TXT","success":true,"txtContent":"plain words"})j"},
      {"Memo.Txt.tXt", "", true,
       R"j({"baseName":"Memo","encoding":"UTF-8","fileName":"Memo.Txt.tXt","identity":"#","path":"@/Memo.Txt.tXt","success":true,"txtContent":""})j"},
      {".txt", "42", true, R"j({"data":42,"identity":"#","path":"@/.txt","success":true})j"},  // no extension: JSON
      {"deep.json", deep_ok, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ok, text] = open_chosen(c.name, c.content);
    EXPECT_TRUE(ok) << text;
    std::string expected = c.answer;
    // The inode is not known until the file is written, so it is filled in after the open. An
    // identity holds only digits and a colon, so putting it in first cannot disturb the search for
    // @.
    if (const auto at = expected.find('#'); at != std::string::npos) expected.replace(at, 1, identity_on_disk(dir / c.name));
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.path().string());
    // An empty answer in the table means that only success is checked, as for deep.json.
    if (!expected.empty()) {
      EXPECT_EQ(text, expected);
    }
  }

  // Each row pins just the part of the message that tells the user where or why. Positions count
  // from 1: in broken.lkp the brace after the trailing comma opens the third line, and in nul.lkp
  // the NUL follows a 13-byte object, hence column 14.
  const struct {
    const char* name;
    std::string content;
    std::string message_part;
  } failures[] = {
      {"notes", "plain words", "line 1, column 1"},  // no extension: a note
      {"huge.lkp", R"j({"title":"t","size":1e400})j", "number overflow parsing '1e400'"},
      {"bom.lkp", "\xEF\xBB\xBF{}", "byte-order mark is not JSON at line 1 column 1"},
      {"empty.lkp", "", "line 1, column 1"},
      {"broken.lkp", "{\n  \"title\": \"x\",\n}", "line 3, column 1"},
      {"odd.txt", "\x81", "not text in any encoding"},
      {"sjis.lkp", "\x83\x81", "stream did not contain valid UTF-8"},
      {"deep.lkp", too_deep, "recursion limit exceeded at line 1 column 129"},
      // The JSON reader would stop at the NUL and take the note before it.
      {"nul.lkp", std::string(R"({"title":"t"})") + '\0' + R"({"title":)", "NUL is not JSON at line 1 column 14"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    auto [ok, text] = open_chosen(c.name, c.content);
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find(c.message_part), std::string::npos) << text;
  }
}

TEST_F(CommandsTest, AHundredMegabyteFileTheUserAgreedToIsReadWholeAndItsTextAnswered) {
  const std::string path = dir / "big.txt";
  // Mixes characters of several bytes with quotation marks and a line break, so that the answer
  // has to be escaped and cannot simply be copied into the JSON.
  const std::string line = "一行のテキスト \"quoted\"\n";
  std::string content;
  while (content.size() < 100u * 1024 * 1024) content += line;
  write_bytes(path, content);
  // A box of its own instead of `call`, to allow this much larger read up to sixty seconds.
  AnswerBox box;
  handler.handle(command::read_file_content, {{"path", path}, {"force", true}}, box.reply());
  ASSERT_TRUE(box.wait(ui, std::chrono::seconds(60)));
  ASSERT_TRUE(box.answer->success);
  // Compares the size of the raw value before it becomes JSON, which separates a short read from a
  // fault in the escaping; the next line covers the whole round trip.
  EXPECT_EQ(box.answer->value.get_ref<const std::string&>().size(), content.size());
  EXPECT_EQ(parse_json_text(to_json_text(box.answer->value)).value, content);
}

TEST_F(CommandsTest, ANumberBeyondADoubleIsRefusedAndTheHostGoesOn) {
  // The number sits inside a nested object and is negative, so the check has to hold at any depth
  // and for both signs. A double would turn it into minus infinity, which JSON cannot write.
  const auto [ok, text] = open_chosen("big-number.lkp", R"j({"imageData":{"w":-1e999}})j");
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("number overflow"), std::string::npos) << text;
  // Another command must still be answered afterwards: the failed parse may cost the one request
  // and no more.
  EXPECT_EQ(call(command::get_cli_args), std::make_pair(true, std::string(R"j("notes.json")j")));
}

// A file above the limit is not read until the page says the user agreed;
// its size and path come back so that the page can ask.
TEST_F(CommandsTest, AFileAboveTheLimitIsOpenedOnlyWhenForced) {
  // The two files lie on either side of the limit: 11 bytes are refused, and exactly 10 are still
  // opened without asking.
  handler.ask_before_opening_above(10);
  const std::string path = dir / "big file.txt";
  const std::string refused = refusal_text(error::too_large, "the file holds 11 bytes, more than is opened without asking",
                                           {{"path", path}, {"size", 11}});
  write_bytes(path, "0123456789A");
  write_bytes(dir / "small.txt", "0123456789");
  EXPECT_EQ(call(command::read_file_content, {{"path", path}}), std::make_pair(false, refused));
  EXPECT_EQ(call(command::read_file_content, {{"path", path}, {"force", true}}),
            std::make_pair(true, std::string(R"j("0123456789A")j")));
  EXPECT_TRUE(call(command::read_file_content, {{"path", dir / "small.txt"}}).first) << "the limit itself is allowed";
  // A string is no consent, even one that says yes; it is refused as a bad argument rather than
  // read as true.
  EXPECT_FALSE(call(command::read_file_content, {{"path", path}, {"force", "yes"}}).first) << "force is a boolean";
  // The open dialog is held to the same limit. Picking a file there does not count as agreeing to
  // its size.
  EXPECT_EQ(open_chosen("big file.txt", "0123456789A"), std::make_pair(false, refused));

  // The real limit stops a sparse file of its size plus one without reading it.
  handler.ask_before_opening_above(CommandHandler::kAskBeforeOpeningAbove);
  const std::string sparse = dir / "sparse.lkp";
  write_bytes(sparse, "");
  // truncate lengthens the empty file without writing data, so the test can have a file just over
  // the real limit at next to no cost in disk space.
  ASSERT_EQ(::truncate(sparse.c_str(), CommandHandler::kAskBeforeOpeningAbove + 1), 0);
  const auto [ok, text] = call(command::read_file_content, {{"path", sparse}});
  EXPECT_FALSE(ok);
  // The size in the refusal is the full length of the file, one more than the limit.
  EXPECT_EQ(parse_json_text(text).value["details"],
            json({{"path", sparse}, {"size", CommandHandler::kAskBeforeOpeningAbove + 1}}));
}

// The page has one shape for "a file opened" on every road: open_file
// answers exactly what the open dialog answers for the same file.
TEST_F(CommandsTest, OpenFileAnswersWhatTheOpenDialogAnswers) {
  // Holds files that open and files that are refused, since both commands must agree on the errors
  // too.
  const struct {
    const char* name;
    std::string content;
  } files[] = {
      {"note.lkp", R"j({"title":"t","content":"<p>c</p>","imageData":{},"date":"d","lastEdited":"l"})j"},
      {"memo.txt", "一行目\r\n二行目"},
      {"EMPTY.TXT", ""},
      {"list.json", "[1, 2]"},
      {"words.lkp", "plain words"},
      {"sjis.txt", "\x83\x81"},
      {"odd.txt", "\x81"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const auto dialog = open_chosen(f.name, f.content);
    // The file is not touched between the two calls, so even the identity in the answers has to be
    // the same.
    EXPECT_EQ(call(command::open_file, {{"path", dir / f.name}}), dialog);
  }
  // Agreement alone would also hold if both commands failed in the same way; this pins that the
  // note really opens and carries its content.
  const auto [ok, text] = call(command::open_file, {{"path", dir / "note.lkp"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(parse_json_text(text).value["data"]["title"], "t");
  EXPECT_EQ(call(command::open_file, {{"path", dir / "missing.lkp"}}),
            std::make_pair(false, system_refusal("No such file or directory (os error 2)", ENOENT)));
}

TEST_F(CommandsTest, OpenFileAsksFirstAboveTheLimitAndRemembersWhatItRead) {
  handler.ask_before_opening_above(10);
  const std::string path = dir / "big.lkp";
  // The object {"title":"big"} is 15 bytes long, five over the limit set above, and the refusal
  // below names that size.
  write_bytes(path, R"j({"title":"big"})j");
  EXPECT_EQ(call(command::open_file, {{"path", path}}),
            std::make_pair(false, refusal_text(error::too_large, "the file holds 15 bytes, more than is opened without asking",
                                               {{"path", path}, {"size", 15}})));
  const auto [ok, text] = call(command::open_file, {{"path", path}, {"force", true}});
  ASSERT_TRUE(ok) << text;
  EXPECT_EQ(parse_json_text(text).value["data"], json({{"title", "big"}}));

  // Known from that read: another program's change is not overwritten unasked.
  write_bytes(path, R"j({"title":"theirs"})j");
  // Opening with `force` covered the size only. This save carries no `force`, so the change made
  // in between must stop it.
  EXPECT_EQ(call(command::save_file_overwrite, {{"path", path}, {"data", "{}"}}),
            std::make_pair(false, refusal_text(error::changed_on_disk, KnownFiles::kChangedOnDisk)));
}

// A file open in a tab is recognised under any of its names.
TEST_F(CommandsTest, AFileHasOneIdentityUnderEveryNameAndAnotherFileAnother) {
  const std::string real = dir / "real.lkp";
  write_bytes(real, "{}");
  write_bytes(dir / "twin.lkp", "{}");  // the same content, another file
  std::filesystem::create_symlink("real.lkp", dir / "symlink.lkp");
  std::filesystem::create_hard_link(real, dir / "hardlink.lkp");
  // Answers an empty string when the field is missing. That is why the first result is compared
  // with the disk further down: otherwise four missing identities would look like one identity
  // shared by all names.
  const auto identity = [&](const std::string& name) {
    const auto [ok, text] = call(command::open_file, {{"path", dir / name}});
    EXPECT_TRUE(ok) << text;
    return parse_json_text(text).value.value("identity", "");
  };
  const std::string original = identity("real.lkp");
  EXPECT_EQ(original, identity_on_disk(real));
  EXPECT_EQ(identity("symlink.lkp"), original);
  EXPECT_EQ(identity("hardlink.lkp"), original);
  EXPECT_NE(identity("twin.lkp"), original);
}

// A write by rename makes a new file: the answer carries the identity of
// the file as it stands after the write, so that the page keeps knowing it.
TEST_F(CommandsTest, EveryWriteAnswersTheIdentityOfTheFileAfterIt) {
  const std::string single = dir / "single.lkp";
  const std::string linked = dir / "linked.lkp";
  for (const auto& path : {single, linked}) write_bytes(path, "{}");
  std::filesystem::create_hard_link(linked, dir / "other-name.lkp");  // written in place, so keeps its inode
  const struct {
    std::string path;
    // Whether the save is expected to give the path a new inode: yes for a file with a single
    // name, no for one that has a second hard link.
    bool replaced;
  } cases[] = {{single, true}, {linked, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = identity_on_disk(c.path);
    const auto [ok, text] = call(command::save_file_overwrite, {{"path", c.path}, {"data", "{\"n\":1}"}});
    ASSERT_TRUE(ok) << text;
    const std::string answered = parse_json_text(text).value.value("identity", "");
    EXPECT_EQ(answered, identity_on_disk(c.path));
    // While the new file is being written the old one still exists, so the two cannot share an
    // inode number and a replaced file is bound to differ from `before`.
    EXPECT_EQ(answered != before, c.replaced);
  }

  // Save As answers through another command but owes the page the same thing, the identity after
  // the write.
  auto* box = start(command::show_save_dialog, {{"defaultName", "a.lkp"}, {"data", "{}"}});
  dialogs.choose({DialogChoice::Kind::local_path, single});
  const auto [ok, text] = finish(box);
  ASSERT_TRUE(ok) << text;
  EXPECT_EQ(parse_json_text(text).value.value("identity", ""), identity_on_disk(single));
}

// Save As onto a file another tab shows, under whatever name: nothing is
// written until the page has asked the user.
TEST_F(CommandsTest, SaveAsOntoAFileOpenInAnotherTabWritesNothing) {
  const std::string path = dir / "open.lkp";
  write_bytes(path, R"j({"title":"in the other tab"})j");
  std::filesystem::create_symlink("open.lkp", dir / "alias.lkp");
  // Taken once, before any save. The rows that expect a refusal come first in the table, because a
  // later row that writes open.lkp may give it a new inode, and this value would then no longer
  // name it.
  const std::string open = identity_on_disk(path);
  const struct {
    const char* chosen;
    json open_identities;
    bool refused;
  } cases[] = {
      {"alias.lkp", {"1:1", open}, true},
      {"open.lkp", {open}, true},
      {"open.lkp", json::array(), false},
      {"open.lkp", nullptr, false},
      {"new.lkp", {open}, false},  // a file that does not exist yet is open nowhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " " + c.open_identities.dump());
    // Put back for each row, since an earlier one may have written over it. It also means that the
    // fourth row saves over a file changed since the host wrote it in the third: a name picked in
    // the save dialog is not held back for that.
    write_bytes(path, R"j({"title":"in the other tab"})j");
    json args = {{"defaultName", "a.lkp"}, {"data", R"j({"title":"mine"})j"}};
    // Null in the table leaves the key out altogether, which must behave like an empty list:
    // nothing is known to be open, so the write goes ahead.
    if (!c.open_identities.is_null()) args["openIdentities"] = c.open_identities;
    auto* box = start(command::show_save_dialog, args);
    const std::string chosen = dir / c.chosen;
    dialogs.choose({DialogChoice::Kind::local_path, chosen});
    const auto answer = finish(box);
    // Not an error but an answer with success false and `openInTab`. The path is the one the user
    // chose, alias included, while the identity is that of the file behind it, by which the page
    // can find the tab.
    if (c.refused) {
      EXPECT_EQ(answer, std::make_pair(true, to_json_text({{"identity", open},
                                                           {"openInTab", true},
                                                           {"path", chosen},
                                                           {"success", false}})));
      EXPECT_EQ(read_bytes(path), R"j({"title":"in the other tab"})j");
    } else {
      EXPECT_TRUE(answer.first) << answer.second;
      EXPECT_EQ(read_bytes(chosen), R"j({"title":"mine"})j");
    }
  }
}

// A bare name is tried as typed first, and the extension is added only if no such file exists.
// plain.lkp is there as a trap: were the extension tried first, "plain" would open the wrong note.
TEST_F(CommandsTest, OpenDialogAddsItsDefaultExtensionToABareNameThatNamesNoFile) {
  write_bytes(dir / "memo.lkp", R"j({"title":"with extension"})j");
  write_bytes(dir / "plain", R"j({"title":"no extension"})j");
  write_bytes(dir / "plain.lkp", R"j({"title":"not this one"})j");
  const struct {
    const char* typed;
    const char* opened;
    const char* title;
  } cases[] = {
      {"memo", "memo.lkp", "with extension"},
      {"plain", "plain", "no extension"},  // an existing file is taken as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* box = start(command::show_open_dialog);
    EXPECT_EQ(dialogs.requests.back().default_extension, "lkp");
    dialogs.choose({DialogChoice::Kind::local_path, dir / c.typed});
    const auto [ok, text] = finish(box);
    ASSERT_TRUE(ok) << text;
    const auto answer = parse_json_text(text).value;
    // The answer names the file that was really opened, so a later save goes to memo.lkp and not
    // to a new file called "memo".
    EXPECT_EQ(answer["path"], dir / c.opened);
    EXPECT_EQ(answer["data"]["title"], c.title);
  }
}

TEST_F(CommandsTest, DialogChoicesThatAreNotUtf8AreRefusedAndNothingIsWritten) {
  // In UTF-8 the byte 0xE9 announces two more bytes, and none follow here, so the name is not
  // valid. JSON text has to be UTF-8 and could not carry such a path back to the page.
  const std::string latin1 = "caf\xE9";
  // This file does exist, so the refusal below is about its name and not about a missing file.
  write_bytes(dir / (latin1 + ".txt"), "x");
  const auto refused = std::make_pair(false, refusal_text(error::invalid_path, kPathNotUtf8));

  auto* open = start(command::show_open_dialog);
  dialogs.choose({DialogChoice::Kind::local_path, dir / (latin1 + ".txt")});
  EXPECT_EQ(finish(open), refused);

  auto* save = start(command::show_save_dialog, {{"defaultName", "a.lkp"}, {"data", "{}"}});
  dialogs.choose({DialogChoice::Kind::local_path, dir / (latin1 + ".lkp")});
  EXPECT_EQ(finish(save), refused);
  // The one entry is the .txt file written at the start; the refused save added nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(CommandsTest, ACommandLineNoteThatIsNotUtf8IsPassedOverAndTheUserToldOnce) {
  // A second handler with its own command line. It shares the fake dialogs and the worker with the
  // fixture, and so its message turns up in `dialogs.messages`.
  CommandHandler started_with{{"larkspen", "caf\xE9.lkp", "next.txt"}, dialogs, io, "Larkspen"};
  // Asked twice because a page may ask again: the answer must stay the same while the user hears
  // of the bad name only once.
  for (int ask = 0; ask < 2; ++ask) {
    AnswerBox box;
    started_with.handle(command::get_cli_args, json::object(), box.reply());
    ASSERT_TRUE(box.wait(ui));
    EXPECT_EQ(box.answer->value, "next.txt");
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].first, "Larkspen");
  // The invalid byte is shown as U+FFFD, the replacement character, which keeps the message itself
  // valid UTF-8 while the rest of the name stays readable.
  EXPECT_EQ(dialogs.messages[0].second, std::string("「caf\xEF\xBF\xBD.lkp」を開けません。") + kPathNotUtf8);
}

// The last extension decides, in any case: MEMO.TXT receives the text, memo.txt.lkp the note as
// JSON. An empty `text` is still a text and gives an empty file; only when the key is left out
// does a .txt name receive the JSON.
TEST_F(CommandsTest, SaveDialogWritesTextToANameEndingInTxtFromTheFirstWrite) {
  const std::string record = R"j({"title":"t","content":"<p>line</p>"})j";
  const struct {
    const char* chosen;
    std::optional<std::string> text;
    std::string written;
  } cases[] = {
      {"memo.txt", "line\n", "line\n"},
      {"MEMO.TXT", "line\n", "line\n"},
      {"memo.Txt", "", ""},
      {"memo.lkp", "line\n", record},
      {"memo.txt.lkp", "line\n", record},
      {"old-page.txt", std::nullopt, record},  // a page that sends no text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    json args = {{"defaultName", "無題.lkp"}, {"data", record}};
    if (c.text) args["text"] = *c.text;
    auto* box = start(command::show_save_dialog, args);
    const std::string path = dir / c.chosen;
    dialogs.choose({DialogChoice::Kind::local_path, path});
    const auto answer = finish(box);
    EXPECT_EQ(answer,
              std::make_pair(true, to_json_text({{"identity", identity_on_disk(path)}, {"path", path}, {"success", true}})));
    EXPECT_EQ(read_bytes(path), c.written);
  }
}

// How another window or program changes a file between this host's read and
// its next save.
enum class Meddle { none, same_size, other_size, touch, remove, rewrite_same };

void meddle(const std::string& path, Meddle how) {
  switch (how) {
    case Meddle::none:
      break;
    case Meddle::same_size:
      write_bytes(path, "theirs");
      break;
    case Meddle::other_size:
      write_bytes(path, "their longer version");
      break;
    case Meddle::touch: {
      // A fixed moment in 2033, given as seconds for both access and modification time, so the
      // timestamp surely differs from that of the write just before.
      const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
      ASSERT_EQ(::utimes(path.c_str(), later), 0);
      break;
    }
    case Meddle::remove:
      std::filesystem::remove(path);
      break;
    case Meddle::rewrite_same:  // another program saves the same bytes
      // Written beside the file and then renamed over it, the way many editors save: the content
      // is equal but the inode is new.
      write_bytes(path + ".new", read_bytes(path));
      std::filesystem::rename(path + ".new", path);
      break;
  }
}

// Runs every way of knowing a file against every kind of change, 4 times 6, or 24 rounds. A new
// timestamp or a new inode with the same bytes does not stop a save, while other content or a
// missing file does.
TEST_F(CommandsTest, AnOverwriteLeavesAFileChangedSinceItWasReadOrWritten) {
  enum class Refusal { none, changed, gone };
  const struct {
    const char* what;
    Meddle how;
    Refusal refusal;
  } cases[] = {
      {"unchanged", Meddle::none, Refusal::none},
      {"rewritten with the same length", Meddle::same_size, Refusal::changed},
      {"rewritten with another length", Meddle::other_size, Refusal::changed},
      {"removed", Meddle::remove, Refusal::gone},
      {"only touched", Meddle::touch, Refusal::none},
      {"replaced by the same bytes", Meddle::rewrite_same, Refusal::none},
  };
  // Each way this host comes to know the file.
  const std::function<void(const std::string&)> ways[] = {
      [&](const std::string& path) { ASSERT_TRUE(call(command::read_file_content, {{"path", path}}).first); },
      [&](const std::string& path) {
        auto* box = start(command::show_open_dialog);
        dialogs.choose({DialogChoice::Kind::local_path, path});
        ASSERT_TRUE(finish(box).first);
      },
      [&](const std::string& path) {
        // Writes the very bytes the file already holds, as does the overwrite below, so whichever
        // way was taken, the file looks the same when `meddle` gets to it.
        auto* box = start(command::show_save_dialog, {{"defaultName", "n.lkp"}, {"data", "{\"title\":\"mine\"}"}});
        dialogs.choose({DialogChoice::Kind::local_path, path});
        ASSERT_TRUE(finish(box).first);
      },
      [&](const std::string& path) {
        ASSERT_TRUE(call(command::save_file_overwrite, {{"path", path}, {"data", "{\"title\":\"mine\"}"}}).first);
      },
  };
  int n = 0;
  for (const auto& way : ways) {
    for (const auto& c : cases) {
      // A new name for each round, because the handler keeps what it learnt; a reused path would
      // bring knowledge from the round before.
      const std::string path = dir / ("note-" + std::to_string(++n) + ".lkp");
      SCOPED_TRACE(std::to_string(n) + ": " + c.what);
      write_bytes(path, "{\"title\":\"mine\"}");
      way(path);
      meddle(path, c.how);
      // Taken after the meddling, since that is the state a refused save has to leave alone.
      // "(none)" stands for a file that is gone, so the comparison below also notices one that was
      // created again.
      const std::string before = std::filesystem::exists(path) ? read_bytes(path) : "(none)";
      const auto answer = call(command::save_file_overwrite, {{"path", path}, {"data", "{\"title\":\"saved\"}"}});
      if (c.refusal != Refusal::none) {
        // The two refusals differ in more than wording: a removed file has its own code and
        // carries the path, a changed one has no details.
        const std::string refused =
            c.refusal == Refusal::changed
                ? refusal_text(error::changed_on_disk, KnownFiles::kChangedOnDisk)
                : refusal_text(error::not_found, KnownFiles::kGoneFromDisk, {{"path", path}});
        EXPECT_EQ(answer, std::make_pair(false, refused));
        EXPECT_EQ(std::filesystem::exists(path) ? read_bytes(path) : "(none)", before);
        // The page asked the user, who wants it written.
        EXPECT_TRUE(call(command::save_file_overwrite, {{"path", path}, {"data", "{\"title\":\"forced\"}"}, {"force", true}}).first);
        EXPECT_EQ(read_bytes(path), "{\"title\":\"forced\"}");
      } else {
        EXPECT_TRUE(answer.first) << answer.second;
        EXPECT_EQ(read_bytes(path), "{\"title\":\"saved\"}");
      }
      // What was just written is known: the next save goes ahead.
      EXPECT_TRUE(call(command::save_file_overwrite, {{"path", path}, {"data", "{\"title\":\"again\"}"}}).first);
    }
  }
}

TEST_F(CommandsTest, AFileIsKnownWhateverPathNamesIt) {
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory_symlink("real", dir / "alias");
  const std::string real = dir / "real/note.lkp";
  write_bytes(real, "{}");
  // The working directory belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // Reaches the note by a relative path through a linked folder, a ".." and a "."; none of the
  // names used below is spelled like it.
  ASSERT_TRUE(call(command::read_file_content, {{"path", "alias/../real/./note.lkp"}}).first);
  write_bytes(real, "{\"changed\":1}");
  for (const std::string& path : {real, dir / "alias/note.lkp", std::string("real/note.lkp")}) {
    SCOPED_TRACE(path);
    // The refusal must not count as having seen the new content. If it did, the first name would
    // be refused and the other two would go through.
    EXPECT_EQ(call(command::save_file_overwrite, {{"path", path}, {"data", "{}"}}),
              std::make_pair(false, refusal_text(error::changed_on_disk, KnownFiles::kChangedOnDisk)));
  }
  std::filesystem::current_path(previous);
}

TEST_F(CommandsTest, AFileRemovedBehindItsLinkIsRefusedAsNotFoundAndAForcedSaveWritesItBehindTheLink) {
  const std::string real = dir / "real.lkp";
  const std::string link = dir / "link.lkp";
  write_bytes(real, "{}");
  std::filesystem::create_symlink("real.lkp", link);
  ASSERT_TRUE(call(command::read_file_content, {{"path", link}}).first);
  // Only the target goes; the link stays and now points at nothing.
  std::filesystem::remove(real);

  // The details repeat the path as the page sent it, the link, and not the target the host
  // resolved.
  EXPECT_EQ(call(command::save_file_overwrite, {{"path", link}, {"data", "{\"a\":1}"}}),
            std::make_pair(false, refusal_text(error::not_found, KnownFiles::kGoneFromDisk, {{"path", link}})));
  EXPECT_FALSE(std::filesystem::exists(real));
  // With the user's consent the file is made again where the link points. Writing to the link's
  // own place would turn it into a plain file, which the next check excludes.
  EXPECT_TRUE(call(command::save_file_overwrite, {{"path", link}, {"data", "{\"a\":1}"}, {"force", true}}).first);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(real), "{\"a\":1}");
}

// The fault-injection tests kill such writes at every step; here, what the
// page hears and what stays behind when nothing is cut short.
TEST_F(CommandsTest, AFileWrittenInPlaceIsCopiedFirstAndUntouchedWhenTheCopyCannotBeKept) {
  const std::string path = dir / "note.lkp";
  write_bytes(path, "{\"title\":\"old\"}");
  // A second name forces a write in place: replacing the file by rename would leave the other name
  // with the old content. Such a write can be cut short halfway, which is why a copy is taken
  // first.
  ASSERT_EQ(::link(path.c_str(), (dir / "second-name.lkp").c_str()), 0);
  // A plain file where a folder is needed, so no drafts folder can be made beneath it and keeping
  // the copy fails with ENOTDIR.
  write_bytes(dir / "not-a-folder", "");

  handler.copy_in_place_writes_to(std::make_shared<DraftStore>(dir / "not-a-folder/drafts"));
  EXPECT_EQ(call(command::save_file_overwrite, {{"path", path}, {"data", "{}"}}),
            std::make_pair(false, system_refusal("Not a directory (os error 20)", ENOTDIR)));
  // The order is the point: the copy comes first, and if it cannot be kept, not a byte of the file
  // has changed.
  EXPECT_EQ(read_bytes(path), "{\"title\":\"old\"}");

  const auto drafts = std::make_shared<DraftStore>(dir / "drafts");
  handler.copy_in_place_writes_to(drafts);
  EXPECT_EQ(call(command::save_file_overwrite, {{"path", path}, {"data", "{}"}}),
            std::make_pair(true, to_json_text({{"identity", identity_on_disk(path)}, {"success", true}})));
  // Read through the other name, which shows that the file was written in place and both names
  // still share it.
  EXPECT_EQ(read_bytes(dir / "second-name.lkp"), "{}");
  ASSERT_TRUE(drafts->own_folder());
  // The copy is needed only while the write is under way; after a complete write it has to be
  // gone.
  EXPECT_TRUE(std::filesystem::is_empty(*drafts->own_folder())) << "the copy outlived the write";
}

// Without an earlier read or write there is no content to compare with, so the save goes ahead and
// needs no `force`, even though the file holds something else.
TEST_F(CommandsTest, AFileNeverReadOrWrittenIsWrittenAsBefore) {
  const std::string path = dir / "someone-elses.lkp";
  write_bytes(path, "theirs");
  EXPECT_TRUE(call(command::save_file_overwrite, {{"path", path}, {"data", "mine"}}).first);
  EXPECT_EQ(read_bytes(path), "mine");
}

}  // namespace
}  // namespace larkspen
