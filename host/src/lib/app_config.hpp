#pragma once

#include <string_view>

namespace larkspen {

struct WindowConfig {
  std::string_view label;
  std::string_view start_document;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool centred;
  bool resizable;
  bool decorated;
};

struct WebViewConfig {
  // The private origin. Page storage belongs to it: never change scheme or host.
  std::string_view scheme;
  std::string_view host;
  bool developer_tools;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  // Names the profile folders; changing it strands every user's page storage.
  std::string_view identifier;
  std::string_view description;
  std::string_view package_name;
  std::string_view authors;
  WindowConfig window;
  WebViewConfig webview;
};

inline constexpr AppConfig kAppConfig{
    .product_name = "Larkspen",
    .version = "0.1.0",
    .identifier = "app.larkspen.Larkspen",
    .description = "Larkspen - シンプルなメモ帳",
    .package_name = "larkspen-dev",
    .authors = "Larkspen developers",
    .window = {.label = "main",
               .start_document = "index.html",
               .title = "Larkspen",
               .width = 1200,
               .height = 800,
               .min_width = 800,
               .min_height = 600,
               .centred = true,
               .resizable = true,
               .decorated = true},
    .webview = {.scheme = "larkspen",
                .host = "localhost",
                .developer_tools = false},
};

// "larkspen://localhost", the value of Access-Control-Allow-Origin.
std::string_view private_origin();

}  // namespace larkspen
