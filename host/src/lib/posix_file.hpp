#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace larkspen {

// Owns one file descriptor.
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
  int close();

 private:
  void reset();
  int fd_;
};

// A regular file opened for reading, or why not: the system's error number
// (EISDIR for a folder), or `not_regular` for a device, pipe or socket.
struct OpenedFile {
  Fd fd;
  struct stat st {};
  int error = 0;
  bool not_regular = false;
  bool ok() const { return fd.get() >= 0; }
};

// Opens `name` for reading, relative to the folder `folder` (AT_FDCWD: the
// working folder), with `flags` added (O_NOFOLLOW, say). Anything but a
// regular file is refused before a byte is read: reading a pipe or a device
// could block for ever or never end, and a named pipe cannot hold the open
// itself waiting for a writer.
OpenedFile open_regular_file(int folder, const std::string& name, int flags = 0);

// Reads `fd` to its end, handing each piece to `take`; false with errno set
// when a read fails.
bool read_pieces(int fd, const std::function<void(std::string_view)>& take);

// The whole of a regular file (open_regular_file, then read_pieces), with
// what opening it found. A file larger than `at_most` bytes is left unread
// (`too_large`; its size is in `st`).
struct WholeFile {
  std::string bytes;
  struct stat st {};
  int error = 0;
  bool not_regular = false;
  bool too_large = false;
  bool ok() const { return error == 0 && !not_regular && !too_large; }
};
WholeFile read_regular_file(int folder, const std::string& name, int flags = 0, uint64_t at_most = UINT64_MAX);

// Writes every byte of `data` from the descriptor's offset on; false with
// errno set.
bool write_all(int fd, std::string_view data);

// "<device>:<inode>": the same for every name of one file (symbolic links
// followed, hard links), different for any other file.
std::string file_identity(const struct stat& st);

// A file's new content, written beside it in the same folder and put in its
// place by one rename, the folder flushed after: a failure at any point, a
// kill or a power cut included, leaves the old content or the new one whole.
//
//   ReplacementFile file(folder, ".prefix-", ReplacementFile::Naming::...);
//   file.open() && write_all(file.fd(), ...) && file.commit("name")
//
// A file not committed is removed when this goes.
class ReplacementFile {
 public:
  enum class Naming {
    // Where the file system allows, the new file has no name until it is
    // complete, so that a write cut short (even by kill -9) leaves nothing
    // behind in a folder that nobody tidies.
    nameless_until_done,
    // It is named `prefix`… from the start: for a folder whose owner clears
    // such leftovers itself and may want to see a write under way.
    named,
  };

  // `folder` is a descriptor of the folder (O_PATH is enough); it must stay
  // open until this goes.
  ReplacementFile(int folder, std::string prefix, Naming naming);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Makes the new file (mode 0600); false with errno set when the folder
  // takes no new file.
  bool open();
  int fd() const { return fd_.get(); }
  // Drops the new file unused.
  void discard();
  // Flushes the new file and puts it in place of `name` in the folder; false
  // with errno set. The folder is flushed afterwards, so that the rename
  // itself survives a power cut.
  bool commit(const std::string& name);

 private:
  bool give_name();

  int folder_;
  std::string prefix_;
  Naming naming_;
  std::string name_;  // empty while the file has no name
  Fd fd_;
};

}  // namespace larkspen
