#include "serial_worker.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace larkspen {

namespace {

struct Job {
  std::function<Answer()> work;
  SharedReply reply;
};

Answer run_safely(const std::function<Answer()>& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return Answer::error(protocol::error::failed, error.what());
  } catch (...) {
    return Answer::error(protocol::error::failed, "the file operation failed");
  }
}

}  // namespace

// Everything the thread uses lives here, so that a thread left behind at
// shutdown outlives the SerialWorker safely.
struct SerialWorker::Shared {
  explicit Shared(UiDispatcher& ui) : ui(ui) {}

  UiDispatcher& ui;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::deque<Job> jobs;
  bool stopping = false;
  bool ended = false;      // the thread has left its loop
  bool abandoned = false;  // finish() stopped waiting for it

  static void loop(std::shared_ptr<Shared> self) {
    pthread_setname_np(pthread_self(), "larkspen-io");
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
      if (self->jobs.empty()) break;
      Job job = std::move(self->jobs.front());
      self->jobs.pop_front();
      lock.unlock();
      auto answer = std::make_shared<Answer>(run_safely(job.work));
      lock.lock();
      // The UI and the replies' owners may be gone: touch nothing, not even
      // by dropping a reply (this one or the queued ones), until the
      // process ends.
      if (self->abandoned) self->wake.wait(lock, [] { return false; });
      self->ui.post([reply = std::move(job.reply), answer] { reply->answer(std::move(*answer)); });
    }
    self->ended = true;
    self->done.notify_all();
  }
};

SerialWorker::SerialWorker(UiDispatcher& ui)
    : shared_(std::make_shared<Shared>(ui)), thread_([shared = shared_] { Shared::loop(shared); }) {}

SerialWorker::~SerialWorker() { finish(); }

void SerialWorker::run(std::function<Answer()> job, SharedReply reply) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return;  // the reply, dropped, answers that the channel closed
  shared_->jobs.push_back({std::move(job), std::move(reply)});
  shared_->wake.notify_one();
}

bool SerialWorker::finish(std::chrono::milliseconds patience) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->abandoned) return false;
  shared_->stopping = true;
  shared_->wake.notify_one();
  const auto ended = [this] { return shared_->ended; };
  if (patience == kNoLimit)
    shared_->done.wait(lock, ended);
  else
    shared_->done.wait_for(lock, patience, ended);
  if (!shared_->ended) {
    shared_->abandoned = true;
    lock.unlock();
    if (thread_.joinable()) thread_.detach();
    return false;
  }
  lock.unlock();
  if (thread_.joinable()) thread_.join();
  return true;
}

}  // namespace larkspen
