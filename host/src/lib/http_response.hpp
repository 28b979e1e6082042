#pragma once

#include <string>
#include <utility>
#include <vector>

namespace larkspen {

// An answer to a request under the private origin.
struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // "Content-Type" included
  std::string body;
};

}  // namespace larkspen
