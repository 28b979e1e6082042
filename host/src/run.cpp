#include "run.hpp"

#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "app_context.hpp"
#include "builtin_handler.hpp"
#include "close_policy.hpp"
#include "closed_tab_commands.hpp"
#include "command_handler.hpp"
#include "document_server.hpp"
#include "draft_commands.hpp"
#include "dialog_folders.hpp"
#include "drafts_store.hpp"
#include "page_colours.hpp"
#include "path_check.hpp"
#include "question_command.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/gtk_recent_files.hpp"
#include "private_files.hpp"
#include "request_router.hpp"
#include "serial_worker.hpp"
#include "spelling_command.hpp"
#include "startup_timeline.hpp"

namespace larkspen {

namespace {

// How long closing waits for file work under way: long enough for a large
// save to a slow disk, short enough that a hung file system cannot keep the
// program from ending.
constexpr std::chrono::seconds kShutdownPatience{5};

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
                    .icon_png = context.window_icon_png,
                    .light_background = std::string(page_colours::light_background),
                    .dark_background = std::string(page_colours::dark_background)};
  options.webview = {.scheme = std::string(config.webview.scheme),
                     .origin = std::string(private_origin()),
                     .start_uri = std::string(private_origin()) + "/" + std::string(config.window.start_document),
                     .profile_name = std::string(config.identifier),
                     .user_scripts = context.bridge_scripts,
                     .developer_tools = config.webview.developer_tools,
                     .allow_automation = automation_requested()};
  options.serve = [&server](std::string_view path) { return server.serve(path); };
  return options;
}

// Everything that lives while the window is open, wired together.
int run_application(const AppContext& context) {
  // Before the engine's processes start and write page storage there.
  for (const auto& folder : platform::own_folders(context.config->identifier)) make_folder_private(folder);
  const DocumentServer server(context.documents, std::string(private_origin()));
  platform::DesktopShell shell(shell_options(context, server));
  platform::GtkRecentFiles desktop_recent(std::string(context.config->product_name));
  RecentFileLog recent(desktop_recent, platform::own_folders(context.config->identifier));
  SerialWorker io(shell.ui());
  CommandHandler commands(platform::process_arguments(), shell.dialogs(), io,
                          std::string(context.config->product_name));
  BuiltinHandler builtins(context, shell.dialogs(), shell.window());
  RequestRouter router(commands, builtins, std::string(context.config->window.label));
  router.keep_recent_files(recent);
  auto drafts = std::make_shared<DraftStore>(platform::own_folders(context.config->identifier).front() + "/drafts");
  commands.copy_in_place_writes_to(drafts);
  commands.start_dialogs_from(
      std::make_shared<DialogFolders>(platform::own_folders(context.config->identifier).front() + "/last-folder"));
  DraftCommands draft_commands(io, drafts);
  router.keep_drafts(draft_commands);
  // Kept with the drafts, and private like them, but shared by every instance.
  ClosedTabCommands closed_tab_commands(
      io, std::make_shared<ClosedTabs>(platform::own_folders(context.config->identifier).front() + "/drafts/closed"),
      commands.known_files());
  router.keep_closed_tabs(closed_tab_commands);
  QuestionCommand questions(shell.dialogs(), std::string(context.config->product_name));
  router.keep_questions(questions);
  SpellingCommand spelling(shell.spelling());
  router.keep_spelling(spelling);
  ClosePolicy close_policy(shell.page(), shell.dialogs(), std::string(context.config->product_name));
  // The window is on screen before the page has loaded: a close until the
  // page listens loses nothing. Tests wait for the line below instead of
  // guessing how long start-up takes.
  builtins.on_page_listening([&close_policy, automation = automation_requested()] {
    mark_startup("page-listening");
    close_policy.page_started();
    // Start-up leaves the heap in holes: GTK's and the engine's set-up, and
    // every document of the page decompressed once to be served. Handed
    // back here, they would otherwise stay with the process for its life.
    malloc_trim(0);
    if (automation) std::fputs("larkspen: page ready\n", stderr);
  });
  // Only a close the page or the user agreed to: a kill, a signal or an
  // automation session ending keeps the drafts for the next start.
  bool closed_on_purpose = false;

  shell.on_request([&router](platform::PageRequest request, Reply reply) {
    router.route(request.json, std::move(reply), request.nonce, std::move(request.blobs));
  });
  shell.on_close_requested([&close_policy, &closed_on_purpose](auto decide) {
    close_policy.close_requested([&closed_on_purpose, decide = std::move(decide)](bool close) {
      if (close) closed_on_purpose = true;
      decide(close);
    });
  });
  shell.on_files_dropped([&shell](std::vector<std::string> paths) {
    // A name without an exact text form is left out rather than replaced by
    // one that names another file.
    const auto usable = paths_with_text_form(std::move(paths));
    if (!usable.empty()) shell.window().emit_event("file-drop", usable);
  });
  const int status = shell.run();
  // The main loop that turned the first SIGTERM or SIGINT into a close is
  // gone; a second one ends the process at once instead of being swallowed.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  // A save under way completes, if it can; drafts still being written land
  // before they are removed.
  if (io.finish(kShutdownPatience) && closed_on_purpose) drafts->remove_own();
  return status;
}

}  // namespace

void run() {
  mark_startup("main");
  make_created_files_private();
  const AppContext context = build_app_context_on_context_thread();
  mark_startup("context-built");
  int status = 101;
  try {
    status = run_application(context);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error while running the application: %s\n", error.what());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace larkspen
