#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.hpp"

namespace larkspen {

// Requests whose large strings run to megabytes travel as the body of a POST
// to the private scheme instead of as a script message, so that the UI
// thread only copies bytes and never converts them to or from script values.
//
// Body: one line of JSON {"json": request, "nonce": marker, "sizes": [n...]}
// and then the large strings' UTF-8 bytes, one after another, n bytes each.
// The answer comes back the same way: {"ok": bool, "json": answer,
// "sizes": [...]} on one line, then the strings.
struct FramedRequest {
  std::string json;
  std::string nonce;
  std::vector<std::string> blobs;
};

// Takes a body as it arrives, in pieces of any size.
class FramedRequestReader {
 public:
  // False once the body is known to be malformed; error() says why.
  bool feed(std::string_view bytes);
  // After the last piece: the request, or nothing with error() set.
  std::optional<FramedRequest> finish();
  const std::string& error() const { return error_; }

 private:
  bool read_header_line(std::string_view& bytes);
  bool parse_header();
  void read_blobs(std::string_view& bytes);
  bool fail(std::string message);

  std::string header_;
  bool header_done_ = false;
  std::vector<size_t> sizes_;
  FramedRequest request_;
  size_t current_ = 0;  // blob being filled
  std::string error_;
};

// The answer as a list of pieces (the header line, then each large string),
// so that the caller can hand them on without joining megabytes.
std::vector<std::string> frame_answer(Answer answer, const std::string& nonce);

}  // namespace larkspen
