#include "close_policy.hpp"

namespace larkspen {

namespace {

// A page without the check (not loaded yet, or not ours) has nothing to lose.
constexpr const char* kUnsavedProbe = R"js(
  const app = window.app;
  if (!app || typeof app.hasUnsavedTabs !== 'function') return 'absent';
  return Promise.resolve(app.hasUnsavedTabs()).then((unsaved) => (unsaved ? 'unsaved' : 'clean'));
)js";

}  // namespace

ClosePolicy::ClosePolicy(PageScripts& page, DialogService& dialogs, std::string title)
    : page_(page), dialogs_(dialogs), title_(std::move(title)) {}

void ClosePolicy::close_requested(std::function<void(bool)> decide) {
  if (deciding_) return;
  deciding_ = true;
  auto finish = [this, decide = std::move(decide)](bool close) {
    deciding_ = false;
    decide(close);
  };
  page_.call_page_function(kUnsavedProbe, kPageTimeout,
                           [this, finish](std::optional<std::string> answer) mutable {
                             if (answer == "absent" || answer == "clean") return finish(true);
                             // Unsaved work, or a page that cannot tell: the user decides.
                             ask_user(std::move(finish));
                           });
}

void ClosePolicy::ask_user(std::function<void(bool)> decide) {
  dialogs_.ask(title_, kQuestion, DialogService::Buttons::ok_cancel, false, std::move(decide));
}

}  // namespace larkspen
