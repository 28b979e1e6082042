#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "answer.hpp"

namespace larkspen {

// Where a file that must be written in place first gets a copy of its new
// content. An in-place write cut short (a crash, kill -9, a power cut)
// leaves old bytes behind new ones; with the copy on disk until the file is
// flushed, what survives is the old file, the new one, or the copy, which
// the next start offers back.
class InPlaceCopies {
 public:
  virtual ~InPlaceCopies() = default;
  // The copy is on disk and flushed when this answers none.
  virtual std::optional<Failure> keep(const std::string& path, std::string_view content) = 0;
  // The file at `path` holds its new content, flushed: the copy can go.
  virtual void drop(const std::string& path) = 0;
};

}  // namespace larkspen
