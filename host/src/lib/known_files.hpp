#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "file_io.hpp"

namespace larkspen {

// What this process last read from or wrote to each file, so that a save
// does not silently replace a change made meanwhile by another window or
// program. A file counts as changed when its size or its content digest
// differs from the record. Its modification time is not consulted: clocks
// tick coarsely enough that an edit of the same length can keep it, and a
// file merely touched still holds what was read.
//
// Files are known by their resolved absolute path, so that a relative path,
// a symbolic link and the path a dialog gives all name one record. Only the
// file worker uses it, but a lock keeps it safe wherever it is called from.
class KnownFiles {
 public:
  static constexpr const char* kChangedOnDisk = "the file was changed on disk since it was last read or written";
  static constexpr const char* kGoneFromDisk =
      "the file no longer exists at its path since it was last read or written";

  enum class State {
    unchanged,  // as last read or written here, or never seen
    changed,
    gone,  // seen in this run, and nothing is at its path now
  };

  // After a successful read or write of `content` at `path`.
  void remember(const std::string& path, std::string_view content);
  // After a write that failed part-way: nothing is known any more.
  void forget(const std::string& path);
  // Whether the file still holds what this run last read or wrote there.
  State state(const std::string& path) const;
  // What this run last read from or wrote to the file; none when nothing.
  std::optional<FileDigest> record_of(const std::string& path) const;

 private:
  struct Record {
    uint64_t size = 0;
    uint64_t hash = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace larkspen
