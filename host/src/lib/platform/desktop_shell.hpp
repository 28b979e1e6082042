#pragma once

// The window shell as the rest of the program sees it. Nothing here names
// GTK or WebKit, so another platform can supply its own implementation.

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../dialog_service.hpp"
#include "../host_window.hpp"
#include "../http_response.hpp"
#include "../page_scripts.hpp"
#include "../spell_checking.hpp"
#include "../reply.hpp"
#include "../ui_dispatcher.hpp"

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
  // Shown until the page paints, in its light and dark look: "#rrggbb".
  std::string light_background;
  std::string dark_background;
};

struct WebViewOptions {
  std::string scheme;         // private scheme served by `serve`
  std::string origin;         // "scheme://host": the only origin that may talk to the host
  std::string start_uri;      // first page loaded
  std::string profile_name;   // folder under the user's data and cache folders
  std::vector<std::string> user_scripts;  // placed in the top frame before the page's scripts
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

// A request from the page: its JSON text, and the large strings taken out of
// it as raw bytes, marked in the JSON with the request's nonce.
struct PageRequest {
  std::string json;
  std::string nonce;
  std::vector<std::string> blobs;
};
using RequestHandler = std::function<void(PageRequest request, Reply reply)>;
// Asked when the user wants to close the window; answers through `decide`.
using CloseHandler = std::function<void(std::function<void(bool close)> decide)>;
using DropHandler = std::function<void(std::vector<std::string> paths)>;

// The main window with its web view. Created on the UI thread.
class DesktopShell {
 public:
  // Throws ShellError when the window system or the web view cannot start.
  explicit DesktopShell(ShellOptions options);
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  UiDispatcher& ui();
  DialogService& dialogs();
  HostWindow& window();
  PageScripts& page();
  SpellChecking& spelling();

  void on_request(RequestHandler handler);
  void on_close_requested(CloseHandler handler);
  void on_files_dropped(DropHandler handler);

  // Shows the window and runs the event loop until the window is gone.
  // Returns the process exit status.
  int run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process's arguments as the system passed them, program path first.
std::vector<std::string> process_arguments();

}  // namespace larkspen::platform
