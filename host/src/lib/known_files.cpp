/*
 * Keeps a size and content hash for each file under a resolved path key, and later compares them
 * with what is on disk. Every method derives its key through key_of before taking the lock, so
 * path lookups never hold up other callers. The map is the only shared state.
 */
#include "known_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "content_hash.hpp"
#include "file_io.hpp"

namespace larkspen {

namespace {

// A link whose file was removed names that file all the same: its record
// must still be found.
std::string key_of(const std::string& given) {
  const std::string path = replaced_path(given);
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  // Unlike canonical, this accepts a path whose last parts do not exist, so a deleted file keeps
  // its key.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : resolved).string();
}

}  // namespace

void KnownFiles::remember(const std::string& path, std::string_view content) {
  const Record record{content.size(), content_hash(content)};
  const std::string key = key_of(path);
  std::lock_guard lock(mutex_);
  records_[key] = record;
}

void KnownFiles::forget(const std::string& path) {
  const std::string key = key_of(path);
  std::lock_guard lock(mutex_);
  records_.erase(key);
}

std::optional<FileDigest> KnownFiles::record_of(const std::string& path) const {
  const std::string key = key_of(path);
  std::lock_guard lock(mutex_);
  const auto it = records_.find(key);
  if (it == records_.end()) return std::nullopt;
  return FileDigest{it->second.size, it->second.hash};
}

KnownFiles::State KnownFiles::state(const std::string& path) const {
  const std::string key = key_of(path);
  // Copied out so that the lock is not held while the file is read.
  std::optional<Record> record;
  {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(key);
    if (it == records_.end()) return State::unchanged;
    record = it->second;
  }
  struct stat st;
  // Other failures, such as a denied folder, count as changed because the content cannot be
  // confirmed.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? State::gone : State::changed;
  // The size alone settles most changes without reading the file.
  if (static_cast<uint64_t>(st.st_size) != record->size) return State::changed;
  const auto digest = digest_file(path);
  // A file that cannot be digested also counts as changed.
  return digest && digest->size == record->size && digest->hash == record->hash ? State::unchanged : State::changed;
}

}  // namespace larkspen
