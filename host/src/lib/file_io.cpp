#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "content_hash.hpp"
#include "os_error.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr size_t kReadPiece = size_t{1} << 16;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Closing can report a late write error (NFS, full disk).
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  int fd_;
};

std::string last_error() { return os_error_message(errno); }

// Opens for reading without letting a named pipe hold the open, and refuses
// anything but a regular file before a byte is read.
Fd open_regular_for_reading(const std::string& path, struct stat& st, std::string& error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    error = last_error();
    return Fd();
  }
  if (S_ISDIR(st.st_mode)) {
    error = os_error_message(EISDIR);
    return Fd();
  }
  if (!S_ISREG(st.st_mode)) {
    error = kNotRegularFile;
    return Fd();
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Calls `take` with each piece of the file; false with errno set on failure.
template <typename Take>
bool read_pieces(int fd, Take take) {
  char buffer[kReadPiece];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    take(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

bool write_all(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Asks the file system for room for `size` bytes without changing the
// file's length or content, so that a disk that cannot hold the new content
// says so before the old content is touched. Where the file system cannot
// reserve room, the write goes ahead and finds out as it goes.
int reserve_room(int fd, size_t size) {
  if (size == 0) return 0;
  while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
  }
  return 0;
}

// The path whose directory entry gets replaced: a symbolic link's final
// target, so that the link itself survives the save.
std::string replaced_path(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) return current;
    std::string next(target, static_cast<size_t>(n));
    if (!next.starts_with('/')) {
      const auto slash = current.rfind('/');
      next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
    }
    current = next;
  }
  return current;  // a loop: opening it will report ELOOP
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What open(…, 0666) would give a new file, without touching the process's
// umask (changing it, even briefly, races with other threads).
mode_t new_file_mode() {
  unsigned int mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
  }
  return 0666 & ~mask;
}

void sync_folder(const std::string& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// The new content's file before it takes the target's place. Where the file
// system allows, it has no name until the content is complete, so that a
// save cut short (even by kill -9) leaves nothing behind in the folder.
class NewFile {
 public:
  // errno is set when the folder cannot take a new file.
  bool open(const std::string& folder) {
    folder_ = folder;
    fd_ = Fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.get() >= 0) return true;
    name_ = folder + "/.larkspen-save-XXXXXX";
    fd_ = Fd(::mkostemp(name_.data(), O_CLOEXEC));
    if (fd_.get() >= 0) return true;
    name_.clear();
    return false;
  }
  int fd() const { return fd_.get(); }
  // Drops the file unused.
  void discard() { fd_.close(); }

  // Puts the finished file in the target's place; errno on failure.
  bool replace(const std::string& target) {
    if (name_.empty() && !give_name()) return false;
    if (fd_.close() != 0 || ::rename(name_.c_str(), target.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

  ~NewFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }

 private:
  // An unnamed file is linked under a temporary name, and renamed from there
  // because a link cannot replace an existing name.
  bool give_name() {
    static std::atomic<unsigned> counter{0};
    const std::string source = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
      const std::string name = folder_ + "/.larkspen-save-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++) + "-" + std::to_string(ticks % 1000000);
      if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  std::string folder_;
  std::string name_;  // empty while the file has no name
  Fd fd_;
};

// Sets the new file's owner and group to the old file's, one field at a
// time (a user may give a file to one of their groups but not to another
// user). False when either cannot be kept.
bool take_owner_and_group(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid && ::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) != 0) return false;
  if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return false;
  return true;
}

FileWrite write_in_place(const std::string& target, std::string_view data) {
  // O_NONBLOCK: should a pipe have taken the file's place, the open must not
  // wait for a reader.
  Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return {last_error()};
  if (!S_ISREG(st.st_mode)) return {kNotRegularFile};
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  if (const int error = reserve_room(fd.get(), data.size())) return {os_error_message(error)};
  if (!write_all(fd.get(), data) || ::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0 ||
      ::fsync(fd.get()) != 0 || fd.close() != 0)
    return {last_error(), true};
  return {};
}

FileRead read_regular_file(const std::string& path, uint64_t at_most) {
  struct stat st;
  FileRead result;
  Fd fd = open_regular_for_reading(path, st, result.error);
  if (fd.get() < 0) return result;
  if (static_cast<uint64_t>(st.st_size) > at_most) {
    result.too_large = static_cast<uint64_t>(st.st_size);
    result.error = "too large";
    return result;
  }
  result.bytes.reserve(static_cast<size_t>(st.st_size));
  if (!read_pieces(fd.get(), [&](std::string_view piece) { result.bytes.append(piece); })) return {{}, last_error(), {}};
  return result;
}

}  // namespace

FileRead read_whole_file(const std::string& path) { return read_regular_file(path, UINT64_MAX); }

FileRead read_text_file(const std::string& path, uint64_t at_most) {
  FileRead result = read_regular_file(path, at_most);
  if (result.ok() && !is_valid_utf8(result.bytes)) return {{}, kNotUtf8, {}};
  return result;
}

std::optional<FileDigest> digest_file(const std::string& path) {
  struct stat st;
  std::string error;
  Fd fd = open_regular_for_reading(path, st, error);
  if (fd.get() < 0) return std::nullopt;
  ContentHash hash;
  FileDigest digest;
  if (!read_pieces(fd.get(), [&](std::string_view piece) {
        hash.update(piece);
        digest.size += piece.size();
      }))
    return std::nullopt;
  digest.hash = hash.digest();
  return digest;
}

FileWrite save_file(const std::string& path, std::string_view data) {
  const std::string target = replaced_path(path);
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return {last_error()};
  if (exists && S_ISDIR(existing.st_mode)) return {os_error_message(EISDIR)};
  if (exists && !S_ISREG(existing.st_mode)) return {kNotRegularFile};
  // Replacing a file the user may not write would bypass its protection.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return {last_error()};

  if (exists && existing.st_nlink > 1) return write_in_place(target, data);

  const std::string folder = folder_of(target);
  NewFile file;
  if (!file.open(folder)) {
    const int error = errno;
    return exists ? write_in_place(target, data) : FileWrite{os_error_message(error)};
  }
  if (exists && !take_owner_and_group(file.fd(), existing)) {
    file.discard();
    return write_in_place(target, data);
  }
  // After the owner: a change of owner clears the set-user-ID bits.
  if (::fchmod(file.fd(), exists ? existing.st_mode & 07777 : new_file_mode()) != 0 || !write_all(file.fd(), data) ||
      ::fsync(file.fd()) != 0 || !file.replace(target))
    return {last_error()};
  sync_folder(folder);
  return {};
}

}  // namespace larkspen
