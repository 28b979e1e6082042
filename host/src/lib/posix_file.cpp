/*
 * Reads whole regular files and replaces files through a temporary sibling. Opening checks the
 * type on the descriptor itself, and reading then runs in pieces until end of file. A replacement
 * goes through open, write_all and commit in that order. Its name_ is the state that decides
 * cleanup: while it is set, the destructor or discard unlinks that name.
 */
#include "posix_file.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "write_steps.hpp"

namespace larkspen {

namespace {

constexpr size_t kReadPiece = size_t{1} << 16;

// A name no other save or draft in the folder is using, to try with O_EXCL.
std::string unique_name(const std::string& prefix) {
  // The process id separates processes and the counter separates calls within one: prefix ".p-" in
  // process 41 gives ".p-41-0-…", then ".p-41-1-…". O_EXCL or linkat settles any clash that
  // remains.
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(ticks % 1000000);
}

}  // namespace

// The member becomes -1 before the close, so the destructor cannot close the number again after
// another thread has been given it.
int Fd::close() { return ::close(std::exchange(fd_, -1)); }

void Fd::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

OpenedFile open_regular_file(int folder, const std::string& name, int flags) {
  OpenedFile file;
  Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags));
  if (fd.get() < 0 || ::fstat(fd.get(), &file.st) != 0) {
    file.error = errno;
    return file;
  }
  // A read-only open of a folder succeeds, so the error has to be set by hand.
  if (S_ISDIR(file.st.st_mode)) {
    file.error = EISDIR;
    return file;
  }
  if (!S_ISREG(file.st.st_mode)) {
    file.not_regular = true;
    return file;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // Only here does the descriptor leave the local owner, so ok() holds for regular files alone;
  // every earlier return closes it.
  file.fd = std::move(fd);
  return file;
}

bool read_pieces(int fd, const std::function<void(std::string_view)>& take) {
  char buffer[kReadPiece];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The piece points into the stack buffer and is overwritten by the next read, so `take` must
    // copy what it keeps.
    take(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

WholeFile read_regular_file(int folder, const std::string& name, int flags, uint64_t at_most) {
  OpenedFile file = open_regular_file(folder, name, flags);
  WholeFile whole;
  whole.st = file.st;
  whole.error = file.error;
  whole.not_regular = file.not_regular;
  if (!file.ok()) return whole;
  if (static_cast<uint64_t>(file.st.st_size) > at_most) {
    whole.too_large = true;
    return whole;
  }
  whole.bytes.reserve(static_cast<size_t>(file.st.st_size));
  if (!read_pieces(file.fd.get(), [&](std::string_view piece) { whole.bytes.append(piece); })) {
    whole.error = errno;
    // A failed read leaves no partial text behind.
    whole.bytes.clear();
  }
  return whole;
}

std::string file_identity(const struct stat& st) {
  return std::to_string(static_cast<uintmax_t>(st.st_dev)) + ":" + std::to_string(static_cast<uintmax_t>(st.st_ino));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take less than it was given: of 100 bytes it may accept 60, and the next round
    // offers the other 40.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

ReplacementFile::ReplacementFile(int folder, std::string prefix, Naming naming)
    : folder_(folder), prefix_(std::move(prefix)), naming_(naming) {}

ReplacementFile::~ReplacementFile() {
  if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

bool ReplacementFile::open() {
  // If the nameless open fails, the named way below is tried, and commit then skips give_name.
  if (naming_ == Naming::nameless_until_done) {
    fd_ = Fd(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.get() >= 0) return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = unique_name(prefix_);
    fd_ = Fd(::openat(folder_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd_.get() >= 0) {
      name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void ReplacementFile::discard() {
  fd_.close();
  if (!name_.empty()) ::unlinkat(folder_, std::exchange(name_, {}).c_str(), 0);
}

// An unnamed file is linked under a temporary name, and renamed from there
// because a link cannot replace an existing name.
bool ReplacementFile::give_name() {
  const std::string source = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = unique_name(prefix_);
    // Following the /proc link makes the new name point to the open file, not to the link.
    if (::linkat(AT_FDCWD, source.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacementFile::commit(const std::string& name) {
  // Flushed before the rename, or a power cut could leave the final name on incomplete content.
  if (::fsync(fd_.get()) != 0) return false;
  write_step("replacement-flushed");
  if (name_.empty() && !give_name()) return false;
  write_step("replacement-named");
  // Closing comes first so that a late write error still leaves the old file in place.
  if (fd_.close() != 0 || ::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return false;
  // The temporary name is gone, so the destructor has nothing to unlink.
  name_.clear();
  write_step("replacement-renamed");
  // An O_PATH descriptor cannot be flushed; the folder opened for reading can.
  Fd folder(::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  write_step("replacement-folder-flushed");
  return true;
}

}  // namespace larkspen
