#pragma once

#include <string>
#include <string_view>

#include "http_response.hpp"

namespace larkspen {

// The bridge's body road on the private origin.
inline constexpr std::string_view kBridgePath = "/.bridge";

// What the private scheme does with one request.
struct SchemeVerdict {
  enum class Route {
    Refuse,        // answer `refusal` as it is
    Document,      // serve the document at `path`
    DocumentHead,  // the same answer's headers, without its body
    Bridge,        // hand the request to the bridge's body road
  };
  Route route = Route::Refuse;
  std::string path;      // the URI's path, still percent-encoded
  HttpResponse refusal;  // plain text, for Route::Refuse
};

// Judges a request by its method and full URI as the engine hands them over.
// Only `origin` ("scheme://host", no user or port) is served; GET and HEAD
// fetch documents, POST reaches the bridge at kBridgePath and nothing else;
// a path that holds NUL once percent-decoded is refused, because the
// document table's lookup and the media type by extension would each read a
// different name out of it.
SchemeVerdict judge_scheme_request(std::string_view method, std::string_view uri, std::string_view origin);

}  // namespace larkspen
