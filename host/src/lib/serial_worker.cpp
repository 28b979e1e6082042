#include "serial_worker.hpp"

#include <pthread.h>

namespace larkspen {

SerialWorker::SerialWorker(UiDispatcher& ui) : ui_(ui), thread_([this] { loop(); }) {}

SerialWorker::~SerialWorker() { finish(); }

void SerialWorker::run(std::function<Answer()> job, SharedReply reply) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;  // the reply, dropped, answers that the channel closed
  jobs_.emplace_back([this, job = std::move(job), reply = std::move(reply)] {
    auto answer = std::make_shared<Answer>(job());
    ui_.post([reply, answer] { reply->answer(std::move(*answer)); });
  });
  wake_.notify_one();
}

void SerialWorker::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::loop() {
  pthread_setname_np(pthread_self(), "larkspen-io");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace larkspen
