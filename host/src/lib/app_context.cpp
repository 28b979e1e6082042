/*
 * Gathers the compiled-in configuration, documents, icon and bridge scripts into one AppContext,
 * either on the calling thread or on a short-lived one with a larger stack. The scripts are
 * decompressed into strings the context owns, while the documents and the icon are held as spans.
 * The short-lived thread fills an optional on the waiting caller's stack, so the caller must join
 * it before reading the optional or returning.
 */
#include "app_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "brotli_decoder.hpp"

extern "C" const unsigned char larkspen_window_icon_png[];
// Only the addresses matter: this symbol marks one past the last icon byte, and its distance from
// the first symbol gives the icon's size.
extern "C" const unsigned char larkspen_window_icon_png_end[];

namespace larkspen {

namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;
// Linux keeps at most 15 characters of a thread name.
constexpr const char* kContextThreadName = "gen-app-context";

[[noreturn]] void fail(const char* message, const char* detail = nullptr) {
  if (detail)
    std::fprintf(stderr, "%s: %s\n", message, detail);
  else
    std::fprintf(stderr, "%s\n", message);
  // _Exit runs no exit handlers or static destructors and need not flush streams, so the message
  // is flushed first.
  std::fflush(stderr);
  std::_Exit(101);
}

void* context_thread_main(void* slot) {
  pthread_setname_np(pthread_self(), kContextThreadName);
  // An exception that left a thread's start function would end the process through std::terminate;
  // caught here, it becomes one line and status 101.
  try {
    static_cast<std::optional<AppContext>*>(slot)->emplace(build_app_context());
  } catch (...) {
    fail("the generated application context panicked during creation");
  }
  return nullptr;
}

std::vector<std::string> decompressed_bridge_scripts() {
  std::vector<std::string> scripts;
  for (const auto& stored : bridge_scripts()) {
    auto text = brotli_decompress(stored.compressed);
    if (!text) throw std::runtime_error("damaged bridge script " + std::string(stored.key));
    scripts.push_back(std::move(*text));
  }
  return scripts;
}

}  // namespace

AppContext build_app_context() {
  const AppConfig& config = kAppConfig;
  return AppContext{
      .config = &config,
      .documents = stored_documents(),
      .package = {config.product_name, config.version},
      .window_icon_png = {larkspen_window_icon_png,
                          static_cast<size_t>(larkspen_window_icon_png_end - larkspen_window_icon_png)},
      .bridge_scripts = decompressed_bridge_scripts(),
  };
}

AppContext build_app_context_on_context_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  std::optional<AppContext> context;
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, context_thread_main, &context);
  pthread_attr_destroy(&attr);
  if (error != 0) fail("unable to create thread with 8MiB stack", std::strerror(error));
  pthread_join(thread, nullptr);
  if (!context) fail("the generated application context panicked during creation");
  return *context;
}

}  // namespace larkspen
