#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "answer.hpp"

namespace larkspen {

// Receives the one answer of a request. The platform's sink hands it to the
// page on the UI thread.
using AnswerSink = std::function<void(Answer)>;

// The answer channel of one request: answered exactly once. A reply dropped
// without an answer (a dialog that never reported back, work abandoned
// while the program closes) answers with kChannelClosed, so that no page
// promise waits for ever.
class Reply {
 public:
  static constexpr const char* kChannelClosed = "the answer channel closed without an answer";

  explicit Reply(AnswerSink sink) : sink_(std::move(sink)) {}
  Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;
  ~Reply() {
    if (sink_) answer(Answer::error(protocol::error::channel_closed, kChannelClosed));
  }

  void answer(Answer a) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(a));
  }
  void resolve(nlohmann::json value) { answer(Answer::ok(std::move(value))); }
  void reject(std::string_view code, std::string message, nlohmann::json details = nullptr) {
    answer(Answer::error(code, std::move(message), std::move(details)));
  }
  void reject(Failure failure) { answer(Answer::error(std::move(failure))); }
  bool answered() const { return !sink_; }

 private:
  AnswerSink sink_;
};

// Lambdas stored in std::function must be copyable; requests travel as this.
using SharedReply = std::shared_ptr<Reply>;

inline SharedReply share(Reply reply) { return std::make_shared<Reply>(std::move(reply)); }

}  // namespace larkspen
