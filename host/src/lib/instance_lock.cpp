#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

namespace larkspen {

namespace {

constexpr int kAttempts = 20;
constexpr size_t kRandomDigits = 12;
// A folder being made carries this prefix until it is locked; the scan
// skips every name that is not an instance's.
constexpr std::string_view kNewPrefix = ".new-";

std::string new_instance_name() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string name = std::to_string(::getpid()) + "-";
  for (size_t i = 0; i < kRandomDigits; ++i) name += kHex[random() % 16];
  return name;
}

// mkdir -p with private folders; errno set on failure.
bool make_folders(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  if (errno != ENOENT) return false;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  if (!make_folders(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

int open_folder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

bool lock_without_waiting(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

InstanceLock::InstanceLock(int fd, std::string name, std::string path)
    : fd_(fd), name_(std::move(name)), path_(std::move(path)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)), path_(std::move(other.path_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::is_instance_name(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kRandomDigits) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

std::optional<InstanceLock> InstanceLock::create(const std::string& root, int& error) {
  if (!make_folders(root)) {
    error = errno;
    return std::nullopt;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = new_instance_name();
    const std::string making = root + "/" + std::string(kNewPrefix) + name;
    const std::string path = root + "/" + name;
    if (::mkdir(making.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      error = errno;
      return std::nullopt;
    }
    const int fd = open_folder(making);
    if (fd < 0 || !lock_without_waiting(fd)) {
      error = errno;
      if (fd >= 0) ::close(fd);
      ::rmdir(making.c_str());
      return std::nullopt;
    }
    // RENAME_NOREPLACE: a folder of that name, however unlikely, stays its owner's.
    int renamed = ::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    // File systems without the flag: a random name taken already is
    // unlikely enough to leave to chance there.
    if (renamed != 0 && errno == EINVAL) renamed = ::rename(making.c_str(), path.c_str());
    if (renamed == 0) return InstanceLock(fd, name, path);
    const int failure = errno;
    ::close(fd);
    ::rmdir(making.c_str());
    if (failure != EEXIST) {
      error = failure;
      return std::nullopt;
    }
  }
  error = EEXIST;
  return std::nullopt;
}

std::optional<InstanceLock> InstanceLock::take_if_abandoned(const std::string& root, const std::string& name) {
  if (!is_instance_name(name)) return std::nullopt;
  const std::string path = root + "/" + name;
  const int fd = open_folder(path);
  if (fd < 0) return std::nullopt;
  if (!lock_without_waiting(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  // Another instance may have emptied and removed the folder between our
  // open and our lock: only the folder still standing under that name counts.
  struct stat held;
  struct stat named;
  if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    ::close(fd);
    return std::nullopt;
  }
  return InstanceLock(fd, name, path);
}

}  // namespace larkspen
