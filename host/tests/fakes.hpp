#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "dialog_service.hpp"
#include "host_window.hpp"
#include "json_text.hpp"
#include "page_scripts.hpp"
#include "reply.hpp"
#include "spell_checking.hpp"
#include "ui_dispatcher.hpp"

namespace larkspen::testing {

// The UI thread is the test's own thread: posted work runs when pumped.
class FakeUi : public UiDispatcher {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  bool run_pending() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return !tasks.empty();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

class FakeDialogs : public DialogService {
 public:
  void choose_file(FileDialogRequest request, std::function<void(DialogChoice)> done) override {
    requests.push_back(std::move(request));
    pending = std::move(done);
  }
  void show_message(std::string title, std::string text) override { messages.emplace_back(title, text); }
  void ask(std::string, std::string text, std::string detail, Buttons, bool,
           std::function<void(bool)> done) override {
    questions.push_back(text);
    details.push_back(detail);
    pending_question = std::move(done);
  }
  void ask_question(std::string, Question question, std::function<void(size_t)> done) override {
    asked.push_back(std::move(question));
    pending_answer = std::move(done);
  }
  // The user picks; the callback runs on the (test's) UI thread.
  void choose(DialogChoice choice) { std::exchange(pending, nullptr)(std::move(choice)); }

  std::vector<FileDialogRequest> requests;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> questions;
  std::vector<std::string> details;
  std::function<void(DialogChoice)> pending;
  std::function<void(bool)> pending_question;
  std::vector<Question> asked;
  std::function<void(size_t)> pending_answer;
};

class FakeWindow : public HostWindow {
 public:
  std::string title() const override { return "Larkspen"; }
  std::pair<int, int> inner_size() const override { return {1200, 800}; }
  void emit_event(std::string_view name, const nlohmann::json& payload) override {
    events.emplace_back(std::string(name), payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

// A refusal's JSON text as the page receives it, written out here rather
// than made by Answer::error, so that a change to its shape shows.
inline std::string refusal_text(std::string_view code, const std::string& message,
                                const nlohmann::json& details = nullptr) {
  nlohmann::json value = {{"code", code}, {"message", message}};
  if (!details.is_null()) value["details"] = details;
  return to_json_text(value);
}

// Collects the one answer of a request; counts answers to catch doubles.
struct AnswerBox {
  std::optional<Answer> answer;
  int count = 0;
  Reply reply() {
    return Reply([this](Answer a) {
      answer = std::move(a);
      ++count;
    });
  }
  // Pumps the UI until the answer arrives (the file worker runs meanwhile).
  bool wait(FakeUi& ui, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!answer && std::chrono::steady_clock::now() < end) {
      if (!ui.run_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer.has_value();
  }
};

}  // namespace larkspen::testing

namespace larkspen::testing {

// The page's answer to a function call, chosen by the test.
class FakePage : public PageScripts {
 public:
  void call_page_function(std::string body, std::chrono::milliseconds timeout,
                          std::function<void(std::optional<std::string>)> done) override {
    bodies.push_back(std::move(body));
    last_timeout = timeout;
    pending = std::move(done);
  }
  std::vector<std::string> bodies;
  std::chrono::milliseconds last_timeout{};
  std::function<void(std::optional<std::string>)> pending;
};

// The engine's spell checker: what is installed and what the desktop
// speaks, chosen by the test; what was applied, recorded.
class FakeSpellChecking : public SpellChecking {
 public:
  std::vector<std::string> installed;
  std::vector<std::string> desktop;
  std::vector<std::pair<bool, std::vector<std::string>>> applied;

  std::vector<std::string> dictionaries() const override { return installed; }
  std::vector<std::string> desktop_languages() const override { return desktop; }
  void apply(bool enabled, const std::vector<std::string>& languages) override {
    applied.emplace_back(enabled, languages);
  }
};

}  // namespace larkspen::testing
