/*
 * Runs a function body in the page and reports its string result, or nothing, exactly once. The
 * script's completion and the timeout each own a heap-held share of the same pending call, so it
 * lives until both have let go. Without a view the answer comes before the call returns; otherwise
 * it comes later, from the main loop.
 */
#include "web_page_scripts.hpp"

#include <memory>
#include <utility>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

// Shared by the script's completion and the timeout; whichever comes first
// answers, the other finds `done` empty.
struct PendingCall {
  std::function<void(std::optional<std::string>)> done;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  guint timeout_source = 0;

  void answer(std::optional<std::string> result) {
    // Removing the source frees the timeout's share of this object; the completion handler's own
    // share keeps it alive here.
    if (timeout_source) g_source_remove(std::exchange(timeout_source, 0));
    // `done` is emptied before it runs, so a nested answer finds nothing to call.
    if (done) std::exchange(done, nullptr)(std::move(result));
  }
};

void on_finished(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingCall>> call(static_cast<std::shared_ptr<PendingCall>*>(data));
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  std::optional<std::string> text;
  // A script error, a cancelled call and a result that is not a string all leave `text` empty, so
  // the caller cannot tell them from a timeout.
  if (value && jsc_value_is_string(value.get())) {
    GCharPtr s(jsc_value_to_string(value.get()));
    text = s.get();
  }
  if (error) g_error_free(error);
  (*call)->answer(std::move(text));
}

}  // namespace

void WebPageScripts::call_page_function(std::string body, std::chrono::milliseconds timeout,
                                        std::function<void(std::optional<std::string>)> done) {
  if (!view_) return done(std::nullopt);
  auto call = std::make_shared<PendingCall>();
  call->done = std::move(done);
  call->timeout_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()),
      [](gpointer data) {
        auto& pending = *static_cast<std::shared_ptr<PendingCall>*>(data);
        // This source ends by its return value; the zero keeps answer() from removing it a second
        // time.
        pending->timeout_source = 0;
        // The completion handler still runs after a cancel, and frees its share of the call then.
        g_cancellable_cancel(pending->cancellable.get());
        pending->answer(std::nullopt);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<PendingCall>(call),
      [](gpointer data) { delete static_cast<std::shared_ptr<PendingCall>*>(data); });
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, call->cancellable.get(), on_finished,
                                                 new std::shared_ptr<PendingCall>(call));
}

}  // namespace larkspen::platform
