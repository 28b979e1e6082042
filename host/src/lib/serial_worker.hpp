#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "answer.hpp"
#include "reply.hpp"
#include "ui_dispatcher.hpp"

namespace larkspen {

// One thread that runs file work in arrival order, off the UI thread, so a
// large file never freezes the window and two writes to one file never swap
// places. Each job's answer goes back to its reply on the UI thread; a job
// that throws answers with the exception's message.
class SerialWorker {
 public:
  static constexpr std::chrono::milliseconds kNoLimit = std::chrono::milliseconds::max();

  explicit SerialWorker(UiDispatcher& ui);
  ~SerialWorker();  // finishes every queued job first
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void run(std::function<Answer()> job, SharedReply reply);

  // Refuses later jobs and waits, at most `patience`, for the queued ones to
  // run. True when they all ran. Otherwise the thread is left behind: a job
  // stuck in the file system (a hung network mount) must not keep the
  // program from ending, and the process is about to end anyway. A worker
  // left behind never touches the UI dispatcher or a reply again.
  bool finish(std::chrono::milliseconds patience = kNoLimit);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace larkspen
