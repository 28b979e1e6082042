/*
 * Builds the application context and the document server, passes them to the desktop shell as one
 * set of options, and ends the process with the status the shell returns. Control does not come
 * back to the caller of run() after that.
 */
#include "run.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app_context.hpp"
#include "document_server.hpp"
#include "platform/desktop_shell.hpp"

namespace larkspen {

namespace {

// The value must be exactly "1": unset, empty, "true" or "01" all leave automation off.
bool automation_requested() {
  const char* value = std::getenv("LARKSPEN_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
}

platform::ShellOptions shell_options(const AppContext& context, const DocumentServer& server) {
  const AppConfig& config = *context.config;
  platform::ShellOptions options;
  options.window = {.title = std::string(config.window.title),
                    .width = config.window.width,
                    .height = config.window.height,
                    .min_width = config.window.min_width,
                    .min_height = config.window.min_height,
                    .centred = config.window.centred,
                    .resizable = config.window.resizable,
                    .decorated = config.window.decorated,
                    .icon_png = context.window_icon_png};
  options.webview = {.scheme = std::string(config.webview.scheme),
                     .start_uri = std::string(private_origin()) + "/" + std::string(config.window.start_document),
                     .profile_name = std::string(config.identifier),
                     .developer_tools = config.webview.developer_tools,
                     .allow_automation = automation_requested()};
  // Holds the server by reference, so the server must outlive every use of these options; run()
  // keeps it as a local until the process ends.
  options.serve = [&server](std::string_view path) { return server.serve(path); };
  return options;
}

}  // namespace

void run() {
  const AppContext context = build_app_context_on_context_thread();
  const DocumentServer server(context.documents, std::string(private_origin()));
  // Stays 101 when the shell throws a std::exception instead of returning a status.
  int status = 101;
  try {
    status = platform::run_desktop_shell(shell_options(context, server));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error while running the application: %s\n", error.what());
  }
  // _Exit runs no destructors or atexit handlers and may leave stdio buffers unwritten, so both
  // streams are flushed first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace larkspen
