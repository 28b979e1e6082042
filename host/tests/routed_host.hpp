#pragma once

#include "app_context.hpp"
#include "builtin_handler.hpp"
#include "command_handler.hpp"
#include "fakes.hpp"
#include "request_router.hpp"
#include "serial_worker.hpp"

namespace larkspen::testing {

// The router as the program wires it, over fake dialogs, window and UI
// thread; tests add what they keep (questions, recent files, drafts).
struct RoutedHost {
  AppContext context = build_app_context();
  FakeUi ui;
  FakeDialogs dialogs;
  FakeWindow window;
  SerialWorker io{ui};
  CommandHandler commands{{"larkspen"}, dialogs, io, "Larkspen"};
  BuiltinHandler builtins{context, dialogs, window};
  RequestRouter router{commands, builtins, "main"};
};

}  // namespace larkspen::testing
