#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "../bulk_framing.hpp"
#include "desktop_shell.hpp"

namespace larkspen::platform {

// The bridge's road for requests and answers that carry large strings: the
// page POSTs a framed body to kBridgePath on its own origin and reads the
// framed answer from the response. The body is read in pieces and the answer
// handed over as the bytes it already is, so megabytes never hold up the UI
// thread. Only Larkspen's own page, holding this run's token, is served.
class BulkChannel {
 public:
  static constexpr const char* kTokenHeader = "X-Larkspen-Bridge";

  BulkChannel(std::string origin, std::string token, UiDispatcher& ui, const RequestHandler& handler);

  // Takes one POST for kBridgePath.
  void take(WebKitURISchemeRequest* request);

 private:
  bool allowed(WebKitURISchemeRequest* request) const;
  void dispatch(WebKitURISchemeRequest* request, FramedRequest framed);

  std::string origin_;
  std::string token_;
  UiDispatcher& ui_;
  const RequestHandler& handler_;
};

}  // namespace larkspen::platform
