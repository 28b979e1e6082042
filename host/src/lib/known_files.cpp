#include "known_files.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "content_hash.hpp"
#include "file_io.hpp"

namespace larkspen {

namespace {

std::string key_of(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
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

bool KnownFiles::unchanged(const std::string& path) const {
  const std::string key = key_of(path);
  std::optional<Record> record;
  {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(key);
    if (it == records_.end()) return true;
    record = it->second;
  }
  // The size alone settles most changes without reading the file.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != record->size) return false;
  const auto digest = digest_file(path);
  return digest && digest->size == record->size && digest->hash == record->hash;
}

}  // namespace larkspen
