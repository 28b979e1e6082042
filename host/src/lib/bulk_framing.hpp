#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "answer.hpp"

namespace larkspen {

// In the JSON of a framed request or answer, a string of at least
// kLargeString bytes stands as {"<nonce>": index} and its bytes follow the
// header line. The nonce is chosen by the page for each request, so no data
// can forge a marker.
inline constexpr size_t kLargeString = 64 * 1024;

struct PackedJson {
  std::string json;
  std::vector<std::string> blobs;
};

// Moves every string of at least kLargeString bytes out of `value`.
PackedJson pack_large_strings(nlohmann::json value, const std::string& nonce);

// Puts the strings back where the markers stand. False when a marker names
// no string, or one that another marker has taken. Without a nonce there
// are no markers.
bool unpack_large_strings(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs);

// Requests whose large strings run to megabytes travel as the body of a POST
// to the private scheme instead of as a script message, so that the UI
// thread only copies bytes and never converts them to or from script values.
//
// Body: one line of JSON {"json": request, "nonce": marker, "sizes": [n...]}
// and then the large strings' UTF-8 bytes, one after another, n bytes each.
// The answer comes back the same way: {"ok": bool, "json": answer,
// "sizes": [...]} on one line, then the strings.
//
// A body is read on the UI thread, so nothing in its header may make the
// host reserve memory or work beyond the bytes that really arrive: the
// header line, the number of strings and their total size are bounded, and
// a string's room is reserved only once its bytes begin to come. The
// strings are checked as UTF-8 as they arrive, as the message road's JSON
// reader checks its text.
struct FramedRequest {
  std::string json;
  std::string nonce;
  std::vector<std::string> blobs;
};

// Takes a body as it arrives, in pieces of any size.
class FramedRequestReader {
 public:
  static constexpr size_t kMaxHeader = size_t{16} << 20;
  static constexpr size_t kMaxStrings = 1024;
  static constexpr size_t kMaxBody = size_t{1} << 30;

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
  bool check_utf8(bool complete);

  size_t current_ = 0;  // blob being filled
  size_t checked_ = 0;  // bytes of the current blob known to be UTF-8
  std::string error_;
};

// The answer as a list of pieces (the header line, then each large string),
// so that the caller can hand them on without joining megabytes.
std::vector<std::string> frame_answer(Answer answer, const std::string& nonce);

}  // namespace larkspen
