/*
 * Checks the store that keeps each closed tab in a file of its own, and the commands by which the
 * page uses it. The first fixture drives ClosedTabs directly in a temporary folder, with a clock
 * the tests move by hand, and plants damaged files there. The second sends JSON commands through
 * the router, so that opening a file, binning its tab and reading the tab back share what the host
 * knows of the file. That order matters, as the file's state is judged against the content known
 * when the tab was binned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "closed_tab_commands.hpp"
#include "closed_tabs.hpp"
#include "json_text.hpp"
#include "routed_host.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace fs = std::filesystem;
namespace command = protocol::command;
namespace error = protocol::error;

constexpr int64_t kDay = 24LL * 60 * 60 * 1000;
// In milliseconds since 1970: 1,800,000,000 seconds is 2027-01-15T08:00:00Z, the time the first
// test expects in the list.
constexpr int64_t kStart = 1'800'000'000'000;

ClosedTab note(std::string title, std::string body) {
  ClosedTab tab;
  tab.title = std::move(title);
  tab.body = std::move(body);
  return tab;
}

// Goes through list(), whose first call on a bin also clears out entries older than a week.
std::vector<std::string> titles(ClosedTabs& bin) {
  std::vector<std::string> found;
  for (const auto& tab : bin.list()) found.push_back(tab.title);
  return found;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

class ClosedTabsTest : public ::testing::Test {
 protected:
  TempFolder dir;
  // Only a path: the folder does not exist until a bin writes to it, which the test of refused
  // tabs relies on.
  std::string folder = dir / "drafts/closed";
  int64_t now = kStart;
  // Reads `now` at each call, so moving it also shifts the time for bins already built.
  ClosedTabs::Clock clock = [this] { return now; };
};

TEST_F(ClosedTabsTest, ATabComesBackWholeAndTheListCarriesNoBody) {
  ClosedTabs bin(folder, clock);
  // Newlines and a header-like first line in the body must not confuse the format.
  std::string body = "{\"format\":\"x\"}\n<p>一</p>\r\n" + std::string(3 << 20, 'a');
  ClosedTab tab = note("題名", body);
  tab.kind = "text";
  tab.line_ending = "\r\n";
  tab.path = "/notes/a.txt";
  tab.identity = "1:2";
  tab.encoding = "Shift_JIS";
  tab.unsaved = true;
  tab.caret = {{"start", {0, 1}}, {"startOffset", 2}};
  const auto put = bin.put(tab);
  ASSERT_FALSE(put.failure) << put.failure->message;

  const auto listed = bin.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, put.id);
  EXPECT_EQ(listed[0].title, "題名");
  EXPECT_TRUE(listed[0].body.empty());
  EXPECT_EQ(listed[0].time, "2027-01-15T08:00:00.000Z");

  Failure failure;
  const auto back = bin.read(put.id, failure);
  ASSERT_TRUE(back) << failure.message;
  EXPECT_EQ(back->body, body);
  EXPECT_EQ(back->kind, "text");
  EXPECT_EQ(back->line_ending, "\r\n");
  EXPECT_EQ(back->path, "/notes/a.txt");
  EXPECT_EQ(back->identity, "1:2");
  EXPECT_EQ(back->encoding, "Shift_JIS");
  EXPECT_TRUE(back->unsaved);
  EXPECT_EQ(back->caret, tab.caret);

  // Private like the drafts.
  EXPECT_EQ(mode_of(dir / "drafts"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder + "/" + put.id + ".closed"), 0600u);

  EXPECT_EQ(bin.remove(put.id), std::nullopt);
  EXPECT_TRUE(bin.list().empty());
  EXPECT_EQ(bin.remove(put.id), std::nullopt) << "what is gone already is no failure";
  // Unlike a remove, a read does report an entry that is gone.
  EXPECT_FALSE(bin.read(put.id, failure));
  EXPECT_EQ(failure.code, error::not_found);
}

TEST_F(ClosedTabsTest, TheNewestTwentyAreKeptNewestFirst) {
  ClosedTabs bin(folder, clock);
  // The clock moves at 3, 6 and so on to 21, so 3, 4 and 5 share a millisecond and time alone
  // cannot order them. Of the 22 entries, 1 and 2 fall out and 3 to 22 stay.
  for (int n = 1; n <= 22; ++n) {
    // Several in one millisecond keep their order too.
    if (n % 3 == 0) ++now;
    ASSERT_FALSE(bin.put(note(std::to_string(n), "<p>x</p>")).failure);
  }
  std::vector<std::string> expected;
  for (int n = 22; n >= 3; --n) expected.push_back(std::to_string(n));
  EXPECT_EQ(titles(bin), expected);
}

TEST_F(ClosedTabsTest, EntriesOlderThanAWeekGoAtTheFirstListOfARun) {
  {
    ClosedTabs earlier(folder, clock);
    ASSERT_FALSE(earlier.put(note("old", "<p>o</p>")).failure);
    now += kDay;
    ASSERT_FALSE(earlier.put(note("recent", "<p>r</p>")).failure);
  }
  now += 7 * kDay - 1;  // "old" is a week and a millisecond old, "recent" six days
  // The clock stands at kStart plus 8 days less 1 ms: "old" has that full age and is past the
  // week, while "recent", put a day later, is 7 days less 1 ms old and just inside it. A new
  // ClosedTabs stands for a new run.
  ClosedTabs next(folder, clock);
  EXPECT_EQ(titles(next), std::vector<std::string>{"recent"});
  // "recent" is now 17 days less 1 ms old, but this bin has done its clearing and still lists it.
  now += 10 * kDay;
  EXPECT_EQ(titles(next), std::vector<std::string>{"recent"}) << "only at start";
}

TEST_F(ClosedTabsTest, TwoInstancesShareTheBinWithoutTouchingEachOthersEntries) {
  // Both bins live in one process and on one clock that stands still, so neither time nor process
  // can tell their entries apart.
  ClosedTabs one(folder, clock);
  ClosedTabs two(folder, clock);
  const auto a = one.put(note("a", "<p>a</p>"));
  const auto b = two.put(note("b", "<p>b</p>"));
  ASSERT_FALSE(a.failure);
  ASSERT_FALSE(b.failure);
  EXPECT_NE(a.id, b.id) << "the same millisecond, two names";
  EXPECT_EQ(titles(one), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(two.remove(a.id), std::nullopt);
  Failure failure;
  EXPECT_FALSE(one.read(a.id, failure)) << "taken by the other instance";
  EXPECT_EQ(failure.code, error::not_found);
  EXPECT_TRUE(one.read(b.id, failure));
}

TEST_F(ClosedTabsTest, AnEntryThatCannotBeReadIsPassedOverAndNeverTakenForAnother) {
  ClosedTabs bin(folder, clock);
  const auto good = bin.put(note("good", "<p>g</p>"));
  ASSERT_FALSE(good.failure);
  // `cut` is the path of the whole entry. Its bytes less the last one become a second entry, with
  // a sound header and a body one byte short.
  const std::string cut = folder + "/" + good.id + ".closed";
  write_bytes(folder + "/9999999999999999-1-1-00000000.closed", "not a header");
  const std::string whole = read_bytes(cut);
  write_bytes(folder + "/9999999999999998-1-1-00000000.closed", whole.substr(0, whole.size() - 1));
  write_bytes(folder + "/.tmp-half", "x");
  EXPECT_EQ(titles(bin), (std::vector<std::string>{"good", "good"})) << "a cut body still lists by its header";
  Failure failure;
  // The header alone cannot show the loss, so read() has to find it; it fails with `failed`, since
  // the entry is there but not whole.
  EXPECT_FALSE(bin.read("9999999999999998-1-1-00000000", failure));
  EXPECT_EQ(failure.code, error::failed);
  EXPECT_NE(failure.message.find("cut short"), std::string::npos) << failure.message;
  // The path would lead back into this same folder, yet the id is refused for its form:
  // invalid_args, not not_found.
  EXPECT_FALSE(bin.read("../closed/x", failure));
  EXPECT_EQ(failure.code, error::invalid_args);
}

TEST_F(ClosedTabsTest, ATabThatCannotBeKeptAsItIsIsRefused) {
  ClosedTabs bin(folder, clock);
  const struct {
    ClosedTab tab;
    std::string fault;
  } cases[] = {
      {[] { auto t = note("t", "b"); t.kind = "write"; return t; }(), "kind"},
      {[] { auto t = note("t", "b"); t.kind = "text"; return t; }(), "line ending"},
      {note("t", "\xff"), "UTF-8"},
      {[] { auto t = note("t", "b"); t.caret = 3; return t; }(), "caret"},
      {[] { auto t = note("t", "b"); t.caret = {{"x", std::string(5000, 'a')}}; return t; }(), "caret is too large"},
  };
  for (const auto& c : cases) {
    const auto put = bin.put(c.tab);
    ASSERT_TRUE(put.failure) << c.fault;
    EXPECT_EQ(put.failure->code, error::invalid_args);
    EXPECT_NE(put.failure->message.find(c.fault), std::string::npos) << put.failure->message;
  }
  // Refused tabs leave nothing on disk, not even the folder.
  EXPECT_FALSE(fs::exists(folder));
}

// The program's road: a file opened, its tab binned, the file then left
// alone, changed or removed.
class ClosedTabCommandsTest : public ::testing::Test {
 protected:
  // Sends a command as JSON text through the router and waits on host.ui for the answer. The first
  // value tells success; after a failure the second holds `code` and `message`.
  std::pair<bool, nlohmann::json> call(std::string_view name, nlohmann::json args) {
    AnswerBox box;
    host.router.route(to_json_text({{"cmd", name}, {"args", std::move(args)}}), box.reply());
    EXPECT_TRUE(box.wait(host.ui)) << name;
    return {box.answer->success, box.answer->value};
  }

  std::string bin_tied_tab(const std::string& path) {
    // Opening comes first because it makes the host know the file's content. Without it the tab
    // would read back as "changed" even if nobody touched the file.
    EXPECT_TRUE(call(command::open_file, {{"path", path}}).first);
    const auto [ok, answer] = call(command::bin_tab, {{"title", "n"},
                                                      {"body", "<p>n</p>"},
                                                      {"kind", "note"},
                                                      {"unsaved", false},
                                                      {"path", path}});
    EXPECT_TRUE(ok) << answer;
    return answer.value("id", "");
  }

  std::string file_state(const std::string& id) {
    const auto [ok, answer] = call(command::closed_tabs, {{"action", "read"}, {"id", id}});
    EXPECT_TRUE(ok) << answer;
    return answer["tab"].value("file", "");
  }

  TempFolder dir;
  RoutedHost host;
  // Needs `host`, so it is declared after it. known_files() links the bin to what the host's own
  // commands have read. No clock is passed, so the tests cannot foretell an entry's time.
  ClosedTabCommands commands{host.io, std::make_shared<ClosedTabs>(dir / "drafts/closed"),
                             host.commands.known_files()};
  void SetUp() override { host.router.keep_closed_tabs(commands); }
};

TEST_F(ClosedTabCommandsTest, AReadTellsWhetherTheFileStillHoldsWhatTheTabWasTiedTo) {
  const std::string kept = dir / "kept.lkp";
  const std::string changed = dir / "changed.lkp";
  const std::string gone = dir / "gone.lkp";
  const std::string record = R"({"title":"n","content":"<p>n</p>"})";
  for (const auto& path : {kept, changed, gone}) write_bytes(path, record);
  const std::string kept_id = bin_tied_tab(kept);
  const std::string changed_id = bin_tied_tab(changed);
  const std::string gone_id = bin_tied_tab(gone);
  // The same length: only the content tells.
  write_bytes(changed, R"({"title":"N","content":"<p>n</p>"})");
  fs::remove(gone);
  EXPECT_EQ(file_state(kept_id), "unchanged");
  EXPECT_EQ(file_state(changed_id), "changed");
  EXPECT_EQ(file_state(gone_id), "gone");

  // A path this run never read or wrote is known to hold nothing in particular.
  const std::string unknown = dir / "unknown.lkp";
  write_bytes(unknown, record);
  // The file holds the same record as the others, but no open_file went before, so its tab reads
  // back as "changed". `unsaved` may be left out.
  const auto [ok, answer] = call(command::bin_tab, {{"title", "u"}, {"body", "b"}, {"kind", "note"}, {"path", unknown}});
  ASSERT_TRUE(ok) << answer;
  EXPECT_EQ(file_state(answer["id"]), "changed");
}

TEST_F(ClosedTabCommandsTest, TheBinAnswersListReadAndRemove) {
  auto [ok, answer] = call(command::bin_tab, {{"title", "題"},
                                              {"body", "<p>本文</p>"},
                                              {"kind", "note"},
                                              {"unsaved", true},
                                              {"caret", {{"start", {0}}}}});
  ASSERT_TRUE(ok) << answer;
  const std::string id = answer["id"];
  std::tie(ok, answer) = call(command::closed_tabs, {{"action", "list"}});
  ASSERT_TRUE(ok);
  ASSERT_EQ(answer["tabs"].size(), 1u);
  // The time comes from the real clock, so it is taken out before the entry is compared whole. The
  // match also shows that a list carries no body, caret or file state, and null for a missing
  // path.
  answer["tabs"][0].erase("time");
  EXPECT_EQ(answer["tabs"][0], nlohmann::json({{"id", id}, {"kind", "note"}, {"path", nullptr},
                                              {"title", "題"}, {"unsaved", true}}));
  std::tie(ok, answer) = call(command::closed_tabs, {{"action", "read"}, {"id", id}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(answer["tab"]["body"], "<p>本文</p>");
  EXPECT_EQ(answer["tab"]["caret"], nlohmann::json({{"start", {0}}}));
  EXPECT_EQ(answer["tab"]["file"], "none");
  EXPECT_TRUE(call(command::closed_tabs, {{"action", "remove"}, {"id", id}}).first);
  std::tie(ok, answer) = call(command::closed_tabs, {{"action", "read"}, {"id", id}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(answer["code"], error::not_found);

  // Each request has one fault: no body, an `unsaved` that is not a boolean, a text without its
  // line ending, an unknown action, a read without an id. `says` is the part of the message that
  // must point to it.
  const struct {
    std::string_view name;
    nlohmann::json args;
    std::string says;
  } refused[] = {
      {command::bin_tab, {{"title", "t"}, {"kind", "note"}}, "body"},
      {command::bin_tab, {{"title", "t"}, {"body", "b"}, {"kind", "note"}, {"unsaved", "yes"}}, "`unsaved`"},
      {command::bin_tab, {{"title", "t"}, {"body", "b"}, {"kind", "text"}}, "line ending"},
      {command::closed_tabs, {{"action", "empty"}}, "\"list\", \"read\" or \"remove\""},
      {command::closed_tabs, {{"action", "read"}}, "`id`"},
  };
  for (const auto& c : refused) {
    const auto [refused_ok, why] = call(c.name, c.args);
    EXPECT_FALSE(refused_ok) << c.args;
    EXPECT_EQ(why["code"], error::invalid_args);
    EXPECT_NE(why.value("message", "").find(c.says), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace larkspen
