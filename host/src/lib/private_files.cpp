#include "private_files.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace larkspen {

namespace {

constexpr mode_t kPrivateMask = 077;

// The user's mask before make_created_files_private(); -1 while untouched.
std::atomic<int> user_mask{-1};

// Read, not set and set back: changing the mask even briefly races with
// other threads creating files.
mode_t current_mask() {
  unsigned int mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
  }
  return static_cast<mode_t>(mask);
}

}  // namespace

void make_created_files_private() {
  const mode_t before = ::umask(kPrivateMask);
  int untouched = -1;
  // Called twice, the second call must not take 077 for the user's.
  if (!user_mask.compare_exchange_strong(untouched, static_cast<int>(before))) ::umask(kPrivateMask);
}

mode_t user_new_file_mode() {
  const int saved = user_mask.load();
  return 0666 & ~(saved >= 0 ? static_cast<mode_t>(saved) : current_mask());
}

void make_folder_private(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(root, error);
  if (fs::is_symlink(root, error) || !fs::is_directory(root, error)) return;
  // A root already 0700 was made by this version or mended at an earlier
  // start, and all in it since under mask 077: the engine's cache can hold
  // thousands of files, not walked again at every start.
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || (st.st_mode & 07777) == 0700) return;
  ::chmod(root.c_str(), 0700);
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    // The engine may remove a file meanwhile: what is gone needs no mending.
    const fs::file_status status = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    const mode_t mode = static_cast<mode_t>(status.permissions());
    if (status.type() == fs::file_type::directory) {
      if ((mode & 07777) != 0700) ::chmod(it->path().c_str(), 0700);
    } else if (status.type() != fs::file_type::symlink && (mode & kPrivateMask) != 0) {
      ::chmod(it->path().c_str(), mode & 07777 & ~kPrivateMask);
    }
  }
}

}  // namespace larkspen
