#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_config.hpp"
#include "document_table.hpp"

namespace larkspen {

// What the built-ins tell the page about the application.
struct PackageInfo {
  std::string_view name;
  std::string_view version;
};

// Everything the program needs from its compiled-in data, built once at
// start-up and read-only afterwards.
struct AppContext {
  const AppConfig* config = nullptr;
  std::span<const StoredDocument> documents;
  PackageInfo package;
  std::span<const unsigned char> window_icon_png;  // 32 x 32 RGBA
  std::vector<std::string> bridge_scripts;  // decompressed, in injection order
};

AppContext build_app_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits
// for it. On failure writes one line to standard error and ends the process
// with status 101.
AppContext build_app_context_on_context_thread();

}  // namespace larkspen
