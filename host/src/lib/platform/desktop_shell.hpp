#pragma once

// The window shell as the rest of the program sees it. Nothing here names
// GTK or WebKit, so another platform can supply its own implementation.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../http_response.hpp"

namespace larkspen::platform {

struct WindowOptions {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centred = true;
  bool resizable = true;
  bool decorated = true;
  std::span<const unsigned char> icon_png;
};

struct WebViewOptions {
  std::string scheme;         // private scheme served by `serve`
  std::string start_uri;      // first page loaded
  std::string profile_name;   // folder under the user's data and cache folders
  bool developer_tools = false;
  bool allow_automation = false;  // let WebKitWebDriver attach
};

using SchemeServer = std::function<HttpResponse(std::string_view path)>;

struct ShellOptions {
  WindowOptions window;
  WebViewOptions webview;
  SchemeServer serve;
};

struct ShellError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Creates the main window and its web view and runs the event loop until the
// window is closed. Returns the process exit status; throws ShellError when
// the window system or the web view cannot be started.
int run_desktop_shell(const ShellOptions& options);

}  // namespace larkspen::platform
