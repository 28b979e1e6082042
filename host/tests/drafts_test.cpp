/*
 * Exercises draft keeping on real folders, files and processes: each instance writes its unsaved
 * drafts under a shared root, and a later instance takes over what ended ones left. An ended
 * instance is imitated by letting a store go out of scope, or by killing a forked process where
 * the exact moment matters. A second store on the same root then calls take_old to read the
 * leftovers and remove_old to delete them. After the store come the draft text format and its
 * refusals, then the same life cycle through the JSON commands and the router, where answers
 * arrive through a worker and have to be waited for.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "app_context.hpp"
#include "draft_commands.hpp"
#include "drafts_store.hpp"
#include "fakes.hpp"
#include "file_size_limit.hpp"
#include "json_text.hpp"
#include "request_router.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace fs = std::filesystem;
namespace command = protocol::command;
namespace error = protocol::error;

// The time is left empty on purpose: the store fills it in when it writes, which the first test
// checks. Without a path the draft stands for a note that has no file yet.
Draft note(std::string tab, std::string title, std::string body, std::optional<std::string> path = {}) {
  return {.tab = std::move(tab),
          .title = std::move(title),
          .body = std::move(body),
          .path = std::move(path),
          .kind = "note",
          .line_ending = {},
          .time = {}};
}

// Starts from a note and changes the two fields that set a text file apart. The ending is passed
// through unchecked, so the refusal tests can build drafts with a bad one.
Draft text(std::string tab, std::string body, std::string path, std::string ending) {
  Draft draft = note(std::move(tab), "plain", std::move(body), std::move(path));
  draft.kind = "text";
  draft.line_ending = std::move(ending);
  return draft;
}

// The folder of an instance that ended without a clean exit (its lock goes
// with it, as with a kill), holding the drafts it wrote.
std::string ended_instance(const std::string& root, const std::vector<Draft>& drafts) {
  DraftStore store(root);
  // EXPECT and not ASSERT, because an ASSERT can only be used in a function returning void.
  for (const auto& draft : drafts) EXPECT_EQ(store.store(draft), std::nullopt);
  // The path is taken while the store still lives; the store ends on return, so the caller gets
  // the name of a folder that nobody holds any more.
  return store.own_folder().value_or("");
}

// A missing folder gives an empty list, just like an empty one, so a test that must tell them
// apart has to ask fs::exists. Hidden files are listed too, which lets the tests notice leftovers.
// Sorting is needed because a directory is read in no particular order.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the order take_old returned, so comparisons against this list also pin that order.
std::vector<std::string> tabs_of(const OldDrafts& found) {
  std::vector<std::string> tabs;
  for (const auto& draft : found.drafts) tabs.push_back(draft.tab);
  return tabs;
}

// A process of its own, as a second running Larkspen: `work` runs there
// and tells the test how far it got through the pipe it is given; the
// process stays until it is killed.
class OtherProcess {
 public:
  // The child never leaves this constructor: after `work` it pauses for good, so it can neither
  // run the rest of the test nor destroy objects it copied from the parent.
  explicit OtherProcess(std::function<void(int say)> work) {
    // The child writes to fds[1] and the parent reads from fds[0]. Each closes the end it does not
    // use; if the parent kept its write end open, a read after the child's death would block
    // instead of reporting the end.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      work(fds[1]);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    heard_ = fds[0];
  }
  // The kill is SIGKILL, so no destructor runs in the child and its store gets no chance to tidy
  // up. Leaving the scope is therefore enough to imitate a crash.
  ~OtherProcess() {
    kill();
    ::close(heard_);
  }
  // Waits for the next thing the process says; false when it is gone.
  bool hear() {
    // One byte stands for one message, so calls to hear() count calls to say() even when several
    // were made before the first read.
    char c;
    return ::read(heard_, &c, 1) == 1;
  }
  void kill() {
    // A failed fork leaves -1 here, and ::kill with -1 would signal every process the user may
    // signal. The check also lets the destructor follow an explicit kill(). Waiting for the child
    // below matters as much as the signal: once it returns, the process has ended and its locks
    // are released.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int heard_ = -1;
};

// The negation and the cast only silence the warning about an ignored result of write.
void say(int fd) { (void)!::write(fd, "!", 1); }

// The page hears the system's error as such, with its number.
void expect_system_failure(const std::optional<Failure>& failure, int number, const std::string& message) {
  // Guards the dereferences below, but returns from this helper only; the calling test goes on.
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, error::system);
  EXPECT_EQ(failure->message, message);
  EXPECT_EQ(failure->details, nlohmann::json({{"errno", number}}));
}

// Follows three tabs through one instance: tab 1 is stored twice and must come back in its second
// version, tab 2 is a text file, and tab 3 is discarded and must not come back.
TEST(DraftStore, ADraftComesBackWholeAfterItsInstanceEnded) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  // Long, and with multi-byte characters at the end, so a body cut short or measured in characters
  // instead of bytes would not compare equal.
  const std::string body = "<p>" + std::string(200000, 'x') + "</p><p>日本語</p>";
  {
    DraftStore store(root);
    EXPECT_EQ(store.store(note("tab-1-aaaaaa", "first try", "<p>old</p>")), std::nullopt);
    EXPECT_EQ(store.store(note("tab-1-aaaaaa", "題名", body, "/notes/a.lkp")), std::nullopt);
    EXPECT_EQ(store.store(text("tab-2-bbbbbb", "<p>one</p><p>two</p>", "/notes/b.txt", "\r\n")), std::nullopt);
    EXPECT_EQ(store.store(note("tab-3-cccccc", "gone", "<p>saved since</p>")), std::nullopt);
    EXPECT_EQ(store.discard("tab-3-cccccc"), std::nullopt);
    EXPECT_EQ(store.discard("tab-9-never0"), std::nullopt) << "a tab without a draft is no failure";
    // Looks at the folder while its store is still open: one file per tab, named after the tab,
    // with nothing else beside them.
    EXPECT_EQ(names_in(*store.own_folder()), (std::vector<std::string>{"tab-1-aaaaaa.draft", "tab-2-bbbbbb.draft"}));
  }
  DraftStore next(root);
  OldDrafts found = next.take_old();
  // ASSERT, since the drafts are indexed below.
  ASSERT_EQ(found.drafts.size(), 2u);
  EXPECT_TRUE(found.damaged.empty());
  const Draft& a = found.drafts[0];
  EXPECT_EQ(a.tab, "tab-1-aaaaaa");
  EXPECT_EQ(a.title, "題名");
  EXPECT_EQ(a.body, body);
  EXPECT_EQ(a.path, "/notes/a.lkp");
  EXPECT_EQ(a.kind, "note");
  EXPECT_EQ(a.line_ending, "");
  // A time such as 2024-01-02T03:04:05.678Z has 24 characters: 10 for the date, the T, 12 for the
  // time with milliseconds, and the Z.
  EXPECT_TRUE(a.time.ends_with("Z") && a.time.size() == 24) << a.time;
  const Draft& b = found.drafts[1];
  EXPECT_EQ(b.kind, "text");
  EXPECT_EQ(b.line_ending, "\r\n");
  EXPECT_EQ(b.path, "/notes/b.txt");

  EXPECT_EQ(next.remove_old(), 2u);
  EXPECT_EQ(names_in(root), std::vector<std::string>{}) << "the ended instance's folder goes with its drafts";
  EXPECT_TRUE(next.take_old().drafts.empty());
}

TEST(DraftStore, AnInstanceWithNothingUnsavedLeavesNoFolderAndACleanExitLeavesNoDrafts) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  { DraftStore unused(root); }
  EXPECT_FALSE(fs::exists(root)) << "no draft, no folder";
  {
    // Storing creates the folder and discarding empties it, so this covers the store's end after
    // it has really made a folder, unlike the unused store above.
    DraftStore store(root);
    ASSERT_EQ(store.store(note("tab-1-aaaaaa", "t", "<p>b</p>")), std::nullopt);
    ASSERT_EQ(store.discard("tab-1-aaaaaa"), std::nullopt);
  }
  EXPECT_EQ(names_in(root), std::vector<std::string>{}) << "an emptied folder goes at the end";

  // Another instance's leftovers, so that remove_own below has something it must leave alone.
  const std::string other = ended_instance(root, {note("tab-5-eeeeee", "other's", "<p>keep</p>")});
  {
    DraftStore store(root);
    ASSERT_EQ(store.store(note("tab-1-aaaaaa", "t", "<p>b</p>")), std::nullopt);
    store.remove_own();
  }
  EXPECT_EQ(names_in(root), std::vector<std::string>{fs::path(other).filename().string()})
      << "a clean exit takes only its own drafts";
}

TEST(DraftStore, ARunningInstancesDraftsAreNeitherOfferedNorRemoved) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  // A real process is used so that the running instance can be killed later while its store is
  // still open.
  OtherProcess running([&](int said) {
    DraftStore store(root);
    store.store(note("tab-1-aaaaaa", "still open", "<p>typing</p>"));
    say(said);
    // Returning from here would destroy the store and end the instance early.
    for (;;) ::pause();  // running, its store with it
  });
  // The byte is sent after store() returns, so from here on the draft is on disk.
  ASSERT_TRUE(running.hear());
  const auto folders = names_in(root);
  ASSERT_EQ(folders.size(), 1u);
  {
    // Asks for both operations while the first instance lives; the file is looked at afterwards
    // because a count of 0 alone would not prove that it is still there.
    DraftStore second(root);
    EXPECT_TRUE(second.take_old().drafts.empty());
    EXPECT_EQ(second.remove_old(), 0u);
  }
  EXPECT_EQ(names_in(root + "/" + folders[0]), std::vector<std::string>{"tab-1-aaaaaa.draft"});

  running.kill();
  // The same folder is offered as soon as its owner is dead, so what held it back was the living
  // process and not a mark left on disk.
  DraftStore third(root);
  EXPECT_EQ(tabs_of(third.take_old()), std::vector<std::string>{"tab-1-aaaaaa"});
}

// Both stores live in one process here, so a hold on an old folder must also keep out another
// store of the same process.
TEST(DraftStore, DraftsTakenByOneStartingInstanceAreNotOfferedByAnother) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  ended_instance(root, {note("tab-1-aaaaaa", "a", "<p>a</p>"), note("tab-2-bbbbbb", "b", "<p>b</p>")});
  DraftStore first(root);
  DraftStore second(root);
  // Taking is what claims the folder: it stays with `first` until its drafts are removed, and
  // `second` sees nothing meanwhile.
  EXPECT_EQ(tabs_of(first.take_old()), (std::vector<std::string>{"tab-1-aaaaaa", "tab-2-bbbbbb"}));
  EXPECT_TRUE(second.take_old().drafts.empty());
  // Asked again (the page reloaded before answering), the holder reads them again.
  EXPECT_EQ(first.take_old().drafts.size(), 2u);
  EXPECT_EQ(first.remove_old(), 2u);
  EXPECT_TRUE(second.take_old().drafts.empty());
}

// Whether some file under `root` holds between `low` and `high` bytes: a
// write caught half-way, whatever the file is called.
bool file_sized_between(const std::string& root, uintmax_t low, uintmax_t high) {
  std::error_code error;
  // The writer creates and renames files during the walk, so errors are collected instead of
  // thrown; a root that does not exist yet simply gives false.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from the walk's error, so an entry that vanished before it could be measured is
    // skipped and the search continues.
    std::error_code ignored;
    const uintmax_t size = it->file_size(ignored);
    if (!ignored && size > low && size < high) return true;
  }
  return false;
}

// The writer overwrites one tab with alternating bodies until it is killed, and the next instance
// must find exactly one of them complete.
TEST(DraftStore, AKillAtAnyMomentOfAWriteLeavesTheOldDraftOrTheNewOneWhole) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  // 12 and 16 MiB take long enough to write to be caught under way, and both lie above the 11 MiB
  // upper bound used below, so a finished draft is never mistaken for a partial one.
  const std::string old_body(12 << 20, 'o');
  const std::string new_body(16 << 20, 'n');
  for (const bool half_way : {false, true}) {
    SCOPED_TRACE(half_way ? "killed half-way through the third write" : "killed as the third write begins");
    {
      OtherProcess writer([&](int said) {
        DraftStore store(root);
        for (int n = 0;; ++n) {
          // Said before the write, so the third byte means that n = 0 (old) and n = 1 (new) are
          // finished and n = 2 (old again) is about to begin.
          say(said);
          store.store(note("tab-1-aaaaaa", n % 2 ? "new" : "old", n % 2 ? new_body : old_body));
        }
      });
      for (int n = 0; n < 3; ++n) ASSERT_TRUE(writer.hear());
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // Only the half-way round waits here; the other leaves the block at once, and the writer is
      // killed as its third write starts. The deadline keeps the test from hanging if no partial
      // file ever shows up.
      while (half_way && !file_sized_between(root, 1 << 20, 11 << 20))
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "no write was seen under way";
    }
    DraftStore next(root);
    const OldDrafts found = next.take_old();
    // The message is evaluated only when the check fails, so damaged[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(found.damaged.empty()) << found.damaged[0].reason;
    ASSERT_EQ(found.drafts.size(), 1u);
    const Draft& draft = found.drafts[0];
    // The title tells which version survived, and the body must belong to that same version.
    EXPECT_EQ(draft.body, draft.title == "new" ? new_body : old_body);
    // Has to clear temporary files too, and leaves the root empty for the second round.
    next.remove_old();
    EXPECT_EQ(names_in(root), std::vector<std::string>{}) << "an unfinished write was left behind";
  }
}

TEST(DraftStore, AWriteThatFailsLeavesThePreviousDraftAndNothingBeside) {
  TempFolder dir;
  DraftStore store(dir / "drafts");
  ASSERT_EQ(store.store(note("tab-1-aaaaaa", "kept", "<p>small</p>")), std::nullopt);
  {
    // Holds for this block only; the 100000-byte body cannot fit in 4096 bytes, so the write fails
    // part of the way.
    FileSizeLimit limit(4096);
    expect_system_failure(store.store(note("tab-1-aaaaaa", "lost", std::string(100000, 'x'))), EFBIG,
                          "File too large (os error 27)");
  }
  EXPECT_EQ(names_in(*store.own_folder()), std::vector<std::string>{"tab-1-aaaaaa.draft"});
  std::string fault;
  // Reads the file directly, since this store is still running and a second one would not be
  // offered its drafts.
  const auto kept = parse_draft(read_bytes(*store.own_folder() + "/tab-1-aaaaaa.draft"), fault);
  ASSERT_TRUE(kept) << fault;
  EXPECT_EQ(kept->title, "kept");

  // A drafts folder that cannot be made: every write says why.
  write_bytes(dir / "file", "");
  // `file` is a plain file, so no folder can be created beneath it.
  DraftStore nowhere(dir / "file/drafts");
  expect_system_failure(nowhere.store(note("tab-1-aaaaaa", "t", "<p>b</p>")), ENOTDIR, "Not a directory (os error 20)");
}

TEST(DraftStore, DraftsThatCannotBeReadAreKeptAsideWhileTheOthersComeBack) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  const std::string folder = ended_instance(root, {note("tab-1-aaaaaa", "good", "<p>fine</p>")});
  // The instance's folder name becomes the prefix of every file put aside, which keeps equal tab
  // names from different instances apart.
  const std::string instance = fs::path(folder).filename().string();
  const std::string header = draft_header(note("tab-x", "t", "0123456789"));
  // Builds a draft file whose header agrees with its body, so that only the chosen tab, body or
  // kind can be the cause of the complaint.
  const auto header_for = [](const std::string& tab, const std::string& body, const std::string& kind = "note") {
    Draft draft = note(tab, "t", body);
    draft.kind = kind;
    return draft_header(draft) + body;
  };
  // Each reason is a fragment to look for in the message. The first two have headers written for
  // another length: "cut" promises 10 bytes and has 5, "long" promises 2 and has 4. The last is
  // sound in itself, but its header names a tab other than the one in its file name.
  const struct {
    std::string file;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"cut.draft", draft_header(note("cut", "t", "0123456789")) + "01234", "cut short"},
      {"long.draft", draft_header(note("long", "t", "01")) + "0123", "cut short or too long"},
      {"bare.draft", "<p>no header line</p>", "no header line"},
      {"garbled.draft", "{\"format\": tru\n<p>x</p>", "the header is not JSON"},
      {"foreign.draft", "{\"format\":\"other\"}\n", "not a draft of this format"},
      {"kind.draft", header_for("kind", "<p>x</p>", "picture"), "the kind must be"},
      {"bytes.draft", header_for("bytes", "\xff\xfe"), "not UTF-8"},
      {"renamed.draft", header_for("somebody-else", "<p>x</p>"), "names another tab"},
  };
  for (const auto& c : cases) write_bytes(folder + "/" + c.file, c.bytes);
  ASSERT_EQ(::mkdir((folder + "/folder.draft").c_str(), 0700), 0);
  // Opening a pipe for reading blocks until someone writes, so a store that opened it the plain
  // way would hang at startup.
  ASSERT_EQ(::mkfifo((folder + "/pipe.draft").c_str(), 0600), 0);
  // A leftover of an interrupted write is not a draft: it is missing from the damaged count below
  // and goes with the folder at the end.
  write_bytes(folder + "/.tmp-unfinished", header);

  DraftStore next(root);
  const OldDrafts found = next.take_old();
  EXPECT_EQ(tabs_of(found), std::vector<std::string>{"tab-1-aaaaaa"});
  // The 8 cases plus the folder and the pipe, 10 in all.
  ASSERT_EQ(found.damaged.size(), std::size(cases) + 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string kept = root + "/damaged/" + instance + "-" + c.file;
    const auto damaged =
        std::find_if(found.damaged.begin(), found.damaged.end(), [&](const DamagedDraft& d) { return d.kept == kept; });
    ASSERT_NE(damaged, found.damaged.end());
    EXPECT_NE(damaged->reason.find(c.reason), std::string::npos) << damaged->reason;
    EXPECT_EQ(read_bytes(kept), c.bytes) << "kept as it was";
  }
  // Checked apart from the others because neither has bytes that could be read back and compared.
  for (const auto& [file, reason] : {std::pair{"folder.draft", "Is a directory"}, {"pipe.draft", "not a regular"}}) {
    const std::string kept = root + "/damaged/" + instance + "-" + file;
    const auto damaged =
        std::find_if(found.damaged.begin(), found.damaged.end(), [&](const DamagedDraft& d) { return d.kept == kept; });
    ASSERT_NE(damaged, found.damaged.end()) << file;
    EXPECT_NE(damaged->reason.find(reason), std::string::npos) << damaged->reason;
  }
  // Counts only the draft that could be read; those put aside are not removed and stay under
  // `damaged`.
  EXPECT_EQ(next.remove_old(), 1u);
  EXPECT_EQ(names_in(root), std::vector<std::string>{"damaged"});
  EXPECT_EQ(names_in(root + "/damaged").size(), std::size(cases) + 2);
}

TEST(DraftStore, AFolderHoldingSomethingUnknownKeepsItWhenItsDraftsGo) {
  TempFolder dir;
  const std::string root = dir / "drafts";
  const std::string folder = ended_instance(root, {note("tab-1-aaaaaa", "t", "<p>b</p>")});
  // Not named like a draft, so the store cannot know whose it is. The folder must then stay as
  // well, although the draft is counted as removed.
  write_bytes(folder + "/notes.txt", "someone's");
  DraftStore next(root);
  EXPECT_EQ(next.take_old().drafts.size(), 1u);
  EXPECT_EQ(next.remove_old(), 1u);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"notes.txt"});
}

// The header is one line and the body follows as raw bytes: line breaks in
// either, or a body that looks like a header, must not shift the boundary.
TEST(DraftFormat, WhatIsWrittenIsReadBackUnchanged) {
  // The title's line break and quotes have to be escaped in the header, and the body contains a
  // line that could pass for a header itself.
  Draft with_lines =
      note("tab-1", "first\nsecond \"line\"", "<p>a</p>\n{\"format\":\"larkspen-draft/1\"}\n\n", "/n/a.lkp");
  with_lines.time = "2024-01-02T03:04:05.678Z";
  // Covers an empty title and body, a path beyond ASCII, and a lone carriage return. The body with
  // a NUL is given its length, since it would otherwise end at that NUL.
  const Draft cases[] = {
      with_lines,
      note("tab-2", "", ""),
      text("tab_3", std::string("line\r\nnul \0 inside\r\n", 21), "/n/日本語.txt", "\r\n"),
      text("tab-4", "old\rmac", "/n/b.txt", "\r"),
  };
  for (const auto& draft : cases) {
    SCOPED_TRACE(draft.tab);
    const std::string header = draft_header(draft);
    // The only line break is the one that ends the header, so the first one in the file always
    // marks where the body starts.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 1) << header;
    std::string fault;
    const auto back = parse_draft(header + draft.body, fault);
    ASSERT_TRUE(back) << fault;
    EXPECT_EQ(back->tab, draft.tab);
    EXPECT_EQ(back->title, draft.title);
    EXPECT_EQ(back->body, draft.body);
    EXPECT_EQ(back->path, draft.path);
    EXPECT_EQ(back->kind, draft.kind);
    EXPECT_EQ(back->line_ending, draft.line_ending);
    EXPECT_EQ(back->time, draft.time);
  }
}

// Each case breaks one rule, and the fragment beside it shows which rule answered. The lambdas
// build drafts that note() and text() cannot express, such as an unknown kind or a note with a
// line ending.
TEST(DraftFault, ADraftTheStoreCannotKeepAsItIsIsRefused) {
  const struct {
    Draft draft;
    std::string fault;
  } cases[] = {
      {note("../escape", "t", "b"), "the tab id"},
      {note("", "t", "b"), "the tab id"},
      {note(std::string(129, 'a'), "t", "b"), "the tab id"},
      {note("tab/1", "t", "b"), "the tab id"},
      {[] {
         auto d = note("tab-1", "t", "b");
         d.kind = "picture";
         return d;
       }(),
       "the kind"},
      {text("tab-1", "b", "/a.txt", ""), "line ending"},
      {text("tab-1", "b", "/a.txt", "\n\n"), "line ending"},
      {[] {
         auto d = note("tab-1", "t", "b");
         d.line_ending = "\n";
         return d;
       }(),
       "only a text file's draft has a line ending"},
      {[] {
         auto d = note("write-1", "", "b");
         d.kind = "write";
         return d;
       }(),
       "names the file written"},
      {note("tab-1", "\xc3", "b"), "not UTF-8"},
      {note("tab-1", "t", "b", std::string("/a\0b", 4)), "NUL"},
      {note("tab-1", "t", "b", ""), "the path is empty"},
  };
  for (const auto& c : cases) {
    const auto fault = draft_fault(c.draft);
    ASSERT_TRUE(fault) << c.draft.tab;
    EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
  }
  // The counterpart that passes: capitals, digits, hyphen and underscore are allowed in a tab id,
  // and a lone carriage return is a valid ending.
  EXPECT_EQ(draft_fault(text("tab-1_A", "b", "/a.txt", "\r")), std::nullopt);
}

// One running program's drafts: its file worker and its commands.
struct Instance {
  Instance(FakeUi& ui, const std::string& root) : io(ui), commands(io, std::make_shared<DraftStore>(root)) {}
  // Declared before the commands because they are constructed with a reference to it; members are
  // also destroyed in reverse, so the commands go first.
  SerialWorker io;
  DraftCommands commands;
};

class DraftCommandsTest : public ::testing::Test {
 protected:
  // Sends one command and waits for its answer, which is delivered through the box and not
  // returned by handle(). The value comes back as JSON text with its keys in alphabetical order,
  // the order that expected strings must follow.
  std::pair<bool, std::string> call(Instance& instance, std::string_view name, const std::string& args) {
    AnswerBox box;
    instance.commands.handle(name, nlohmann::json::parse(args), box.reply());
    EXPECT_TRUE(box.wait(ui)) << name;
    return {box.answer->success, to_json_text(box.answer->value)};
  }

  TempFolder dir;
  // Initialised from `dir`, so it has to stay below it.
  std::string root = dir / "drafts";
  FakeUi ui;
};

TEST_F(DraftCommandsTest, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  Instance instance(ui, root);
  // The first three fail on a missing key or a wrong type, the next two on the draft's own rules.
  // The last shows that a page may not store the kind "write", even with a path given.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {R"({"tab":"tab-1","title":"t","kind":"note"})", "missing required key body"},
      {R"({"tab":"tab-1","title":"t","body":1,"kind":"note"})", "`body` for command `store_draft`: expected a string"},
      {R"({"tab":"tab-1","title":"t","body":"b","kind":"note","path":7})", "`path`"},
      {R"({"tab":"../x","title":"t","body":"b","kind":"note"})", "the tab id"},
      {R"({"tab":"tab-1","title":"t","body":"b","kind":"text","path":"/a.txt"})", "line ending"},
      {R"({"tab":"tab-1","title":"","body":"b","kind":"write","path":"/a.lkp"})", "`kind`"},
  };
  for (const auto& c : cases) {
    const auto [ok, answer] = call(instance, command::store_draft, c.args);
    EXPECT_FALSE(ok) << c.args;
    EXPECT_NE(answer.find(c.message), std::string::npos) << answer;
  }
  // The folder is made by the first successful write, so its absence proves that none of the
  // refused commands reached the disk.
  EXPECT_FALSE(fs::exists(root));
  const auto [ok, answer] = call(instance, command::recover_drafts, R"({"action":"all"})");
  EXPECT_FALSE(ok);
  // The answer is JSON text, so the quotes inside the message appear escaped.
  EXPECT_NE(answer.find(R"(\"take\" or \"remove\")"), std::string::npos) << answer;
}

TEST_F(DraftCommandsTest, AStoredDraftIsOfferedByTheNextInstanceAndRemovedOnRequest) {
  const std::string stored = R"({"success":true})";
  {
    Instance first(ui, root);
    EXPECT_EQ(call(first, command::store_draft,
                   R"({"tab":"tab-1-aaaaaa","title":"題","body":"<p>b</p>","kind":"text","path":"/n/a.txt",)"
                   R"("lineEnding":"\r\n"})"),
              std::pair(true, stored));
    EXPECT_EQ(call(first, command::store_draft, R"({"tab":"tab-2-bbbbbb","title":"","body":"<p>x</p>","kind":"note"})"),
              std::pair(true, stored));
    // Leaves one draft behind, which is why the next instance is offered one and reports one
    // removed.
    EXPECT_EQ(call(first, command::discard_draft, R"({"tab":"tab-2-bbbbbb"})"), std::pair(true, stored));
    EXPECT_EQ(call(first, command::recover_drafts, R"({"action":"take"})"),
              std::pair(true, std::string(R"({"damaged":[],"drafts":[]})")))
        << "its own drafts are not old ones";
  }  // ends without a clean exit

  Instance next(ui, root);
  AnswerBox taken;
  // Not sent through call(), because the answer is needed as a JSON value whose time can be taken
  // out.
  next.commands.handle(command::recover_drafts, {{"action", "take"}}, taken.reply());
  ASSERT_TRUE(taken.wait(ui));
  auto answer = taken.answer->value;
  ASSERT_EQ(answer["drafts"].size(), 1u);
  // The time differs on every run, so only its type is checked before it is erased; everything
  // else is then compared exactly.
  EXPECT_TRUE(answer["drafts"][0]["time"].is_string());
  answer["drafts"][0].erase("time");
  EXPECT_EQ(to_json_text(answer), R"({"damaged":[],"drafts":[{"body":"<p>b</p>","kind":"text",)"
                                  R"("lineEnding":"\r\n","path":"/n/a.txt","tab":"tab-1-aaaaaa","title":"題"}]})");
  EXPECT_EQ(call(next, command::recover_drafts, R"({"action":"remove"})"),
            std::pair(true, std::string(R"({"removed":1,"success":true})")));
  EXPECT_EQ(names_in(root), std::vector<std::string>{});
}

// Sends the same request before and after keep_drafts, so only that call can account for the
// different answers.
TEST(DraftCommandsRoute, TheRouterHandsTheDraftsCommandsOverOnlyWhenItKeepsThem) {
  TempFolder dir;
  AppContext context = build_app_context();
  FakeUi ui;
  FakeDialogs dialogs;
  FakeWindow window;
  SerialWorker io{ui};
  DraftCommands drafts{io, std::make_shared<DraftStore>(dir / "drafts")};
  CommandHandler commands{{"larkspen"}, dialogs, io, "Larkspen"};
  BuiltinHandler builtins{context, dialogs, window};
  RequestRouter router{commands, builtins, "main"};
  const auto route = [&] {
    AnswerBox box;
    // Discarding a tab that has no draft succeeds, so the request needs no preparation and writes
    // no draft.
    router.route(to_json_text({{"cmd", command::discard_draft}, {"args", {{"tab", "tab-1"}}}}), box.reply());
    EXPECT_TRUE(box.wait(ui));
    return std::pair(box.answer->success, to_json_text(box.answer->value));
  };
  EXPECT_EQ(route(), std::pair(false, refusal_text(error::unknown_command, "command discard_draft not found")));
  // Must come after the first request, which relies on the router not knowing these commands yet.
  router.keep_drafts(drafts);
  EXPECT_EQ(route(), std::pair(true, std::string(R"({"success":true})")));
}

}  // namespace
}  // namespace larkspen
