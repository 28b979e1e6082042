#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "content_hash.hpp"
#include "os_error.hpp"
#include "posix_file.hpp"
#include "private_files.hpp"
#include "utf8.hpp"
#include "write_steps.hpp"

namespace larkspen {

namespace {

constexpr const char* kSavePrefix = ".larkspen-save-";

Failure last_error() { return system_failure(errno); }

Failure not_regular() { return {protocol::error::not_regular_file, kNotRegularFile, nullptr}; }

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

}  // namespace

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

namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// Until the file is flushed, a cut leaves new bytes before old ones; the
// copy kept first is what then survives whole. It stays after a failure
// too, the file being torn.
FileWrite write_in_place(const std::string& path, const std::string& target, std::string_view data,
                         InPlaceCopies* copies) {
  // O_NONBLOCK: should a pipe have taken the file's place, the open must not
  // wait for a reader.
  Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return {last_error()};
  if (!S_ISREG(st.st_mode)) return {not_regular()};
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  if (const int error = reserve_room(fd.get(), data.size())) return {system_failure(error)};
  if (copies) {
    if (auto failure = copies->keep(path, data)) return {std::move(failure)};
  }
  write_step("in-place-copy-kept");
  if (!write_all(fd.get(), data)) return {last_error(), true};
  write_step("in-place-written");
  if (::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0) return {last_error(), true};
  write_step("in-place-truncated");
  if (::fsync(fd.get()) != 0 || fd.close() != 0) return {last_error(), true};
  write_step("in-place-flushed");
  if (copies) copies->drop(path);
  return {std::nullopt, false, file_identity(st)};
}

}  // namespace

FileRead read_file_bytes(const std::string& path, uint64_t at_most) {
  WholeFile file = read_regular_file(AT_FDCWD, path, 0, at_most);
  if (file.too_large) {
    const auto size = static_cast<uint64_t>(file.st.st_size);
    return {{},
            Failure{protocol::error::too_large,
                    "the file holds " + std::to_string(size) + " bytes, more than is opened without asking",
                    {{"path", path}, {"size", size}}}};
  }
  if (file.not_regular) return {{}, not_regular()};
  if (file.error) return {{}, system_failure(file.error)};
  return {std::move(file.bytes), std::nullopt, file_identity(file.st)};
}

FileRead read_text_file(const std::string& path, uint64_t at_most) {
  FileRead read = read_file_bytes(path, at_most);
  if (read.ok() && !is_valid_utf8(read.bytes)) return {{}, Failure{protocol::error::not_utf8, kNotUtf8, nullptr}};
  return read;
}

std::optional<std::string> identity_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return file_identity(st);
}

std::optional<FileDigest> digest_file(const std::string& path) {
  OpenedFile file = open_regular_file(AT_FDCWD, path);
  if (!file.ok()) return std::nullopt;
  ContentHash hash;
  FileDigest digest;
  if (!read_pieces(file.fd.get(), [&](std::string_view piece) {
        hash.update(piece);
        digest.size += piece.size();
      }))
    return std::nullopt;
  digest.hash = hash.digest();
  return digest;
}

FileWrite save_file(const std::string& path, std::string_view data, InPlaceCopies* copies) {
  const std::string target = replaced_path(path);
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return {last_error()};
  if (exists && S_ISDIR(existing.st_mode)) return {system_failure(EISDIR)};
  if (exists && !S_ISREG(existing.st_mode)) return {not_regular()};
  // Replacing a file the user may not write would bypass its protection.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return {last_error()};

  if (exists && existing.st_nlink > 1) return write_in_place(path, target, data, copies);

  const Fd folder(::open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ReplacementFile file(folder.get(), kSavePrefix, ReplacementFile::Naming::nameless_until_done);
  if (folder.get() < 0 || !file.open()) {
    const int error = errno;
    return exists ? write_in_place(path, target, data, copies) : FileWrite{system_failure(error)};
  }
  if (exists && !take_owner_and_group(file.fd(), existing)) {
    file.discard();
    return write_in_place(path, target, data, copies);
  }
  // After the owner: a change of owner clears the set-user-ID bits.
  struct stat written;
  if (::fchmod(file.fd(), exists ? existing.st_mode & 07777 : user_new_file_mode()) != 0 ||
      !write_all(file.fd(), data) || ::fstat(file.fd(), &written) != 0)
    return {last_error()};
  write_step("save-written");
  if (!file.commit(name_in_folder(target))) return {last_error()};
  return {std::nullopt, false, file_identity(written)};
}

}  // namespace larkspen
