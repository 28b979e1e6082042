#pragma once

#include <webkit2/webkit2.h>

#include "bulk_channel.hpp"
#include "desktop_shell.hpp"

namespace larkspen::platform {

// Serves every request under `scheme` through `serve`, and marks the scheme
// secure and CORS-enabled so that module scripts and localStorage work.
// POSTs to BulkChannel::kPath go to `bulk` instead. Both must outlive the
// context.
void register_private_scheme(WebKitWebContext* context, const std::string& scheme, const SchemeServer& serve,
                             BulkChannel& bulk);

}  // namespace larkspen::platform
