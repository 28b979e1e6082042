#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace larkspen::platform {

// Keeps the view on the page it starts with: the first load of `start_uri`
// goes ahead, and every later navigation (a reload, a link, a form, a frame
// aiming at the top, even within the origin) and every new window is
// refused, not followed. A page that never unloads also never asks
// "Leave Page?" about its unsaved notes. With `report`, each refusal is
// written to standard error (for tests under automation).
void guard_navigation(WebKitWebView* view, const std::string& start_uri, bool report);

// Cancels every download, however it starts: the page has no business
// writing files except through the host's commands.
void cancel_downloads(WebKitWebContext* context, bool report);

}  // namespace larkspen::platform
