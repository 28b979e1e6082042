#pragma once

#include <webkit2/webkit2.h>

#include "desktop_shell.hpp"

namespace larkspen::platform {

// Serves every request under `scheme` through `serve`, and marks the scheme
// secure and CORS-enabled so that module scripts and localStorage work.
// `serve` must outlive the context.
void register_private_scheme(WebKitWebContext* context, const std::string& scheme, const SchemeServer& serve);

}  // namespace larkspen::platform
