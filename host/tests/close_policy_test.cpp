/*
 * Checks when closing the window needs the user's consent. The fakes keep the page's and the
 * user's answers as pending callbacks that the test runs by hand, so the state between the close
 * request and the decision can be looked at. The page is asked only after page_started(); before
 * that a close is granted at once.
 */
#include "close_policy.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;

TEST(ClosePolicy, AsksTheUserOnlyWhenThePageHasOrMayHaveUnsavedWork) {
  // An answer that is neither known nor a list of strings counts as possible unsaved work: the
  // user is asked, with the detail left empty.
  const struct {
    const char* name;
    std::optional<std::string> page_says;  // nullopt: no answer in time, or the check failed
    std::optional<bool> user_says;         // nullopt: no question expected
    bool closes;
    std::string detail = "";
  } cases[] = {
      {"nothing unsaved", "clean", std::nullopt, true},
      {"no check in the page", "absent", std::nullopt, true},
      {"unsaved, user confirms", "unsaved", true, true},
      {"unsaved, user cancels", "unsaved", false, false},
      {"page silent, user confirms", std::nullopt, true, true},
      {"page silent, user cancels", std::nullopt, false, false},
      {"no titles named", "[]", std::nullopt, true},
      {"titles named, user cancels", R"(["買い物"])", false, false, "保存されていないメモが 1 件あります: 「買い物」"},
      {"titles named, user confirms", R"(["a","b"])", true, true, "保存されていないメモが 2 件あります: 「a」「b」"},
      {"titles not all strings", R"(["a",1])", false, false},
      {"an answer the policy does not know", "maybe", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePage page;
    FakeDialogs dialogs;
    ClosePolicy policy(page, dialogs, "Larkspen");
    policy.page_started();
    std::optional<bool> decided;
    policy.close_requested([&](bool close) { decided = close; });
    // Fatal, because the lines below index bodies[0] and call the pending callback.
    ASSERT_TRUE(page.pending);
    EXPECT_NE(page.bodies[0].find("unsavedTitles"), std::string::npos);
    EXPECT_NE(page.bodies[0].find("hasUnsavedTabs"), std::string::npos);
    EXPECT_EQ(page.last_timeout, std::chrono::milliseconds(2000));
    // While one request is being decided a second is dropped, and its callback must not run.
    policy.close_requested([&](bool) { ADD_FAILURE() << "a second request while deciding"; });
    // Emptied before the call, so that a callback found here later can only come from a new
    // request.
    std::exchange(page.pending, nullptr)(c.page_says);
    if (c.user_says) {
      ASSERT_EQ(dialogs.questions.size(), 1u);
      EXPECT_EQ(dialogs.questions[0], "未保存の変更があります。本当に閉じますか？");
      EXPECT_EQ(dialogs.details[0], c.detail);
      // The question alone decides nothing; the window waits for the user.
      EXPECT_FALSE(decided);
      std::exchange(dialogs.pending_question, nullptr)(*c.user_says);
    } else {
      EXPECT_TRUE(dialogs.questions.empty());
    }
    EXPECT_EQ(decided, c.closes);
    // After a decision the next close request is heard again.
    policy.close_requested([](bool) {});
    EXPECT_TRUE(page.pending);
  }
}

// A window closed while its page is still loading: there is nothing to lose,
// and a page in the middle of loading cannot answer.
TEST(ClosePolicy, ClosesWithoutAQuestionBeforeThePageHasStarted) {
  FakePage page;
  FakeDialogs dialogs;
  ClosePolicy policy(page, dialogs, "Larkspen");
  std::optional<bool> decided;
  policy.close_requested([&](bool close) { decided = close; });
  // Decided within the call itself, without going through the page.
  EXPECT_EQ(decided, true);
  EXPECT_FALSE(page.pending);
  EXPECT_TRUE(dialogs.questions.empty());

  policy.page_started();
  policy.close_requested([](bool) {});
  EXPECT_TRUE(page.pending);
}

TEST(ClosePolicy, NamesUpToFiveUnsavedNotesAndCountsTheRest) {
  // Of seven titles five are named and the other two counted, and an empty title shows as 「無題」. A
  // title keeps at most 20 characters: the 25 kana are cut after the twentieth and get an
  // ellipsis, while the 20 digits stay whole.
  const struct {
    std::vector<std::string> titles;
    std::string detail;
  } cases[] = {
      {{"買い物", "議事録", "", "a", "b", "c", "d"},
       "保存されていないメモが 7 件あります: 「買い物」「議事録」「無題」「a」「b」ほか 2 件"},
      {{"a", "b", "c", "d", "e"}, "保存されていないメモが 5 件あります: 「a」「b」「c」「d」「e」"},
      // A long title is cut by characters, never inside one.
      {{"あいうえおかきくけこさしすせそたちつてとなにぬねの"},
       "保存されていないメモが 1 件あります: 「あいうえおかきくけこさしすせそたちつてと…」"},
      {{"12345678901234567890"}, "保存されていないメモが 1 件あります: 「12345678901234567890」"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClosePolicy::unsaved_detail(c.titles), c.detail);
}

}  // namespace
}  // namespace larkspen
