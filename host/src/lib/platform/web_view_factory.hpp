#pragma once

#include <webkit2/webkit2.h>

#include "bulk_channel.hpp"
#include "desktop_shell.hpp"
#include "gobject_ptr.hpp"

namespace larkspen::platform {

// The web context (profile, private scheme, automation) and the one view.
struct WebViewParts {
  GObjectPtr<WebKitWebContext> context;
  WebKitWebView* view = nullptr;  // floating until packed into the window
};

// The view uses `content` for its user scripts and message handlers.
WebViewParts create_web_view(const WebViewOptions& options, const SchemeServer& serve, BulkChannel& bulk,
                             WebKitUserContentManager* content);

}  // namespace larkspen::platform
