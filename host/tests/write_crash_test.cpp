// Every write killed at every step: a child process runs the write and
// SIGKILLs itself at step N (the write_steps hook), for N = 1, 2, … until a
// run passes all its steps; after each, the parent looks at what is left as
// the next start would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "draft_commands.hpp"
#include "drafts_store.hpp"
#include "file_io.hpp"
#include "temp_folder.hpp"
#include "write_steps.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace fs = std::filesystem;

int steps_left = 0;

void count_down(const char*) {
  if (--steps_left == 0) ::raise(SIGKILL);
}

// Runs `write` in a child killed at its `step`th step. True when it was
// killed; false when it ran past its last step (and then it must have
// succeeded). `before` runs first, unhooked: what was there before.
bool killed_at(int step, const std::function<void()>& before, const std::function<bool()>& write) {
  const pid_t child = ::fork();
  if (child == 0) {
    before();
    steps_left = step;
    write_step_hook = count_down;
    ::_exit(write() ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed, status " << status;
  return false;
}

// What the next start finds: the file, and the drafts of instances gone.
struct Aftermath {
  std::optional<std::string> file;
  nlohmann::json drafts;  // as recover_drafts {action: "take"} answers them
};

Aftermath look(const std::string& path, const std::string& drafts_root) {
  Aftermath seen;
  if (fs::exists(path)) seen.file = read_bytes(path);
  DraftStore next_start(drafts_root);
  seen.drafts = old_drafts_answer(next_start.take_old())["drafts"];
  next_start.remove_old();
  return seen;
}

const std::string kOldNote = R"j({"content":"<p>the old note, which is longer than the new one</p>","title":"old"})j";
const std::string kNewNote = R"j({"content":"<p>new</p>","title":"new"})j";

TEST(WriteCrash, AFileKilledAtAnyStepOfItsWriteIsOldOrNewOrItsCopyIsOfferedBack) {
  enum class Road { replaced, in_place };
  const struct {
    const char* what;
    const char* name;
    std::optional<std::string> old_content;
    std::string new_content;
    Road road;
  } cases[] = {
      {"a note replaced by a rename", "note.lkp", kOldNote, kNewNote, Road::replaced},
      {"a new note", "fresh.lkp", std::nullopt, kNewNote, Road::replaced},
      {"a note with a second name, written in place", "note.lkp", kOldNote, kNewNote, Road::in_place},
      {"a text file replaced by a rename", "memo.txt", "one\r\ntwo\r\nthree\r\n", "one\r\n", Road::replaced},
      {"a text file with a second name, written in place", "memo.txt", "one\ntwo\nthree\n", "uno\n", Road::in_place},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool torn_and_copied = false;
    int step = 1;
    for (;; ++step) {
      SCOPED_TRACE("killed at step " + std::to_string(step));
      TempFolder dir;
      const std::string path = dir / c.name;
      const std::string drafts = dir / "drafts";
      if (c.old_content) write_bytes(path, *c.old_content);
      if (c.road == Road::in_place) {
        ASSERT_EQ(::link(path.c_str(), (dir / "other-name").c_str()), 0);
      }

      const bool killed = killed_at(
          step, [] {},
          [&] {
            DraftStore copies(drafts);
            return save_file(path, c.new_content, &copies).ok();
          });
      const Aftermath after = look(path, drafts);
      if (!killed) {
        EXPECT_EQ(after.file, c.new_content);
        EXPECT_EQ(after.drafts, nlohmann::json::array()) << "the copy outlived a finished write";
        break;
      }
      const bool whole = after.file == c.old_content || after.file == c.new_content;
      ASSERT_LE(after.drafts.size(), 1u) << after.drafts;
      if (!after.drafts.empty()) {
        EXPECT_EQ(after.drafts[0], nlohmann::json({{"body", c.new_content},
                                                   {"kind", "write"},
                                                   {"lineEnding", nullptr},
                                                   {"path", path},
                                                   {"tab", write_copy_tab(path)},
                                                   {"time", after.drafts[0]["time"]},
                                                   {"title", ""}}));
        torn_and_copied |= !whole;
      } else {
        EXPECT_TRUE(whole) << "torn, and no copy: " << after.file.value_or("(none)");
      }
      if (c.road == Road::in_place) {
        EXPECT_EQ(read_bytes(dir / "other-name"), after.file);
      }
    }
    EXPECT_GT(step, 3) << "too few steps to have cut the write anywhere";
    // A write in place does leave a torn file at some step: the copy is
    // what keeps it from being lost.
    EXPECT_EQ(torn_and_copied, c.road == Road::in_place);
  }
}

TEST(WriteCrash, ADraftKilledAtAnyStepOfItsWriteIsTheOldDraftOrTheNew) {
  const auto draft = [](std::string body) {
    return Draft{.tab = "tab-1",
                 .title = "メモ",
                 .body = std::move(body),
                 .path = {},
                 .kind = "note",
                 .line_ending = {},
                 .time = {}};
  };
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempFolder dir;
    const std::string root = dir / "drafts";
    std::optional<DraftStore> store;
    const bool killed = killed_at(
        step, [&] { EXPECT_EQ(store.emplace(root).store(draft("<p>old</p>")), std::nullopt); },
        [&] { return !store->store(draft("<p>new, and longer</p>")); });
    const Aftermath after = look(dir / "none", root);
    ASSERT_EQ(after.drafts.size(), 1u) << after.drafts;
    const std::string body = after.drafts[0]["body"];
    if (!killed) {
      EXPECT_EQ(body, "<p>new, and longer</p>");
      EXPECT_GT(step, 3) << "too few steps to have cut the write anywhere";
      break;
    }
    EXPECT_TRUE(body == "<p>old</p>" || body == "<p>new, and longer</p>") << body;
  }
}

}  // namespace
}  // namespace larkspen
