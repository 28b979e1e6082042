#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "answer.hpp"
#include "in_place_copies.hpp"

namespace larkspen {

inline constexpr const char* kNotRegularFile = "not a regular file: devices, pipes and sockets cannot be opened";

inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

struct FileRead {
  std::string bytes;
  std::optional<Failure> failure;  // none when read
  std::string identity = {};       // of the file read (file_identity)
  bool ok() const { return !failure; }
};

// Reads a whole regular file and checks that it is UTF-8 ("stream did not
// contain valid UTF-8"). A byte-order mark stays in the text. Folders fail
// as the system reports them (os error 21); devices, pipes and sockets are
// refused without being read, since reading one could block for ever or
// never end. A file larger than `at_most` bytes is not read: it fails as
// too-large with its size and path, for the page to ask the user.
FileRead read_text_file(const std::string& path, uint64_t at_most = UINT64_MAX);

// The same, without the UTF-8 check: the bytes as they are, for a text file
// whose encoding is yet to be found.
FileRead read_file_bytes(const std::string& path, uint64_t at_most = UINT64_MAX);

// Size and content digest of a regular file as it is now, read in pieces;
// none when it cannot be read (missing, not a regular file, unreadable).
struct FileDigest {
  uint64_t size = 0;
  uint64_t hash = 0;
};
std::optional<FileDigest> digest_file(const std::string& path);

struct FileWrite {
  std::optional<Failure> failure;  // none when written
  bool old_content_lost = false;   // a failure after the old bytes began to be overwritten
  // Of the file that holds the new content: a new one when it took the old
  // one's place by a rename.
  std::string identity = {};
  bool ok() const { return !failure; }
};

// The identity (file_identity) of the file a path names, links followed;
// none when there is no such file.
std::optional<std::string> identity_of(const std::string& path);

// The path whose directory entry a save replaces: a symbolic link's final
// target (whether or not it exists), so that the link itself survives.
std::string replaced_path(const std::string& path);

// Replaces the file's content with `data` and changes nothing else about it.
//
// Normally the bytes go to a new file in the same folder, are flushed, and
// the new file takes the old one's place in one rename, carrying its
// permissions, owner and group: a failure at any point, a full disk or the
// process being killed included, leaves the previous content whole. A
// symbolic link stays a link (the file it names is replaced). A new file
// gets the mode the user's own file-creation mask gives it.
//
// A rename would change more than the bytes for a file with several names
// (hard links: the other names would keep the old content) and for a file
// whose owner or group the new file cannot take; such a file is written in
// place, after room for the new content has been reserved, so that a full
// disk still leaves it untouched. So is a file whose folder cannot take a
// new file but which is itself writable. Before its first byte changes, a
// copy of `data` is kept in `copies` (a failure to keep it leaves the file
// untouched and is answered), and dropped once the file is flushed: a kill
// at any moment leaves the old content, the new one, or the copy. Without
// `copies`, for a caller with nothing to lose, there is no copy.
//
// Folders fail as the system reports them; devices, pipes and sockets are
// refused (a pipe without a reader would block the write for ever).
FileWrite save_file(const std::string& path, std::string_view data, InPlaceCopies* copies = nullptr);

}  // namespace larkspen
