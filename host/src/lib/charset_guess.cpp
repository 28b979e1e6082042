#include "charset_guess.hpp"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>

namespace larkspen {

namespace {

// Fed in pieces, so that the detector can stop taking data once it is sure.
constexpr size_t kPiece = 64 * 1024;

struct DetectorDelete {
  void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

}  // namespace

std::string guess_charset(std::string_view bytes) {
  std::unique_ptr<uchardet, DetectorDelete> detector(uchardet_new());
  if (!detector) return {};
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const size_t size = std::min(kPiece, bytes.size() - at);
    if (uchardet_handle_data(detector.get(), bytes.data() + at, size) != 0) return {};
  }
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  return name ? std::string(name) : std::string();
}

}  // namespace larkspen
