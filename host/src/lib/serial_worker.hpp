#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "answer.hpp"
#include "reply.hpp"
#include "ui_dispatcher.hpp"

namespace larkspen {

// One thread that runs file work in arrival order, off the UI thread, so a
// large file never freezes the window and two writes to one file never swap
// places. Each job's answer goes back to its reply on the UI thread.
class SerialWorker {
 public:
  explicit SerialWorker(UiDispatcher& ui);
  ~SerialWorker();  // finishes every queued job first
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void run(std::function<Answer()> job, SharedReply reply);

  // Waits until every queued job has run; later jobs are refused.
  void finish();

 private:
  void loop();

  UiDispatcher& ui_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace larkspen
