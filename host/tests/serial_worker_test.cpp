#include "serial_worker.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "fakes.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;

// A file operation that does not come back until it is let go, as one on a
// hung network mount.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  void pass() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  bool wait_entered(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [this] { return entered; });
  }
  void let_go() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(SerialWorker, AJobThatThrowsIsAnsweredWithItsMessageAndTheNextOneRuns) {
  FakeUi ui;
  SerialWorker io(ui);
  AnswerBox failed, next;
  io.run([]() -> Answer { throw std::length_error("too long for memory"); }, share(failed.reply()));
  io.run([] { return Answer::ok("fine"); }, share(next.reply()));
  ASSERT_TRUE(next.wait(ui));
  ASSERT_TRUE(failed.answer);
  EXPECT_FALSE(failed.answer->success);
  EXPECT_EQ(failed.answer->value,
            nlohmann::json({{"code", protocol::error::failed}, {"message", "too long for memory"}}));
  EXPECT_EQ(next.answer->value, "fine");
}

TEST(SerialWorker, FinishingWaitsForQueuedWorkButOnlyAsLongAsItIsAllowed) {
  FakeUi ui;
  auto gate = std::make_shared<Gate>();
  AnswerBox stuck, queued;
  {
    SerialWorker io(ui);
    io.run([gate] { gate->pass(); return Answer::ok("late"); }, share(stuck.reply()));
    io.run([] { return Answer::ok("never run"); }, share(queued.reply()));
    ASSERT_TRUE(gate->wait_entered(std::chrono::seconds(10)));

    const auto start = std::chrono::steady_clock::now();
    auto finishing = std::async(std::launch::async, [&io] { return io.finish(std::chrono::milliseconds(200)); });
    if (finishing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      gate->let_go();  // so that the test itself can end
      FAIL() << "finish() still waiting after 10 s";
    }
    EXPECT_FALSE(finishing.get());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
  }  // destroyed while its thread is still stuck: no wait

  // Let go after the worker was given up on: its answer goes nowhere, and
  // nothing is answered on the UI for it or for the job behind it.
  gate->let_go();
  EXPECT_FALSE(stuck.wait(ui, std::chrono::milliseconds(300))) << "answered after being given up on";
  EXPECT_EQ(queued.count, 0);
}

TEST(SerialWorker, FinishingRunsEveryQueuedJobWhenTheyComeBackInTime) {
  FakeUi ui;
  SerialWorker io(ui);
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) io.run([&ran, i] { ran.push_back(i); return Answer::ok(i); }, share(Reply([](Answer) {})));
  EXPECT_TRUE(io.finish(std::chrono::seconds(10)));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace larkspen
