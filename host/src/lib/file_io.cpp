#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "os_error.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kNotRegular = "not a regular file: devices, pipes and sockets cannot be opened";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a late write error (NFS, full disk).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string last_error() { return os_error_message(errno); }

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string write_in_place(const std::string& path, const std::string& data) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0 || !write_all(fd.get(), data) || fd.close() != 0) return last_error();
  return {};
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

}  // namespace

FileRead read_whole_file(const std::string& path) {
  // O_NONBLOCK so that a named pipe cannot hold the open; cleared below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return {{}, last_error()};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return {{}, last_error()};
  if (S_ISDIR(st.st_mode)) return {{}, os_error_message(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {{}, kNotRegular};
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

  FileRead result;
  result.bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, last_error()};
    }
    result.bytes.append(buffer, static_cast<size_t>(n));
  }
  return result;
}

FileRead read_text_file(const std::string& path) {
  FileRead result = read_whole_file(path);
  if (result.ok() && !is_valid_utf8(result.bytes)) return {{}, kNotUtf8};
  return result;
}

std::string write_file_atomically(const std::string& path, const std::string& data) {
  const std::string target = replaced_path(path);
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return os_error_message(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return write_in_place(target, data);
  // Renaming over a file the user may not write would bypass its protection.
  if (exists && ::access(target.c_str(), W_OK) != 0) return last_error();

  const std::string folder = folder_of(target);
  std::string temp = folder + "/.larkspen-save-XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    return exists ? write_in_place(target, data) : os_error_message(error);
  }
  int error = 0;
  if (!write_all(fd.get(), data) || ::fchmod(fd.get(), exists ? existing.st_mode & 07777 : new_file_mode()) != 0 ||
      ::fsync(fd.get()) != 0)
    error = errno;
  if (exists && error == 0 && ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
    // Only the superuser may give a file away; everyone else keeps their own.
  }
  if (fd.close() != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return os_error_message(error);
  }
  sync_folder(folder);
  return {};
}

}  // namespace larkspen
