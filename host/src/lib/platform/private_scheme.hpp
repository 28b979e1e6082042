#pragma once

#include <webkit2/webkit2.h>

#include "bulk_channel.hpp"
#include "desktop_shell.hpp"

namespace larkspen::platform {

// Serves requests under `scheme` through `serve`, and marks the scheme
// secure and CORS-enabled so that module scripts and localStorage work.
// Only `origin` is answered, and only as judge_scheme_request allows; POSTs
// to the bridge's path go to `bulk`. Both must outlive the context.
void register_private_scheme(WebKitWebContext* context, const std::string& scheme, const std::string& origin,
                             const SchemeServer& serve, BulkChannel& bulk);

}  // namespace larkspen::platform
