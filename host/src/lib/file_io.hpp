#pragma once

#include <string>

namespace larkspen {

struct FileRead {
  std::string bytes;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Reads a whole regular file. Folders fail as the system reports them
// (os error 21); devices, pipes and sockets are refused without being read,
// since reading one could block for ever or never end.
FileRead read_whole_file(const std::string& path);

// Reads a whole file and checks that it is UTF-8 ("stream did not contain
// valid UTF-8"). A byte-order mark stays in the text.
FileRead read_text_file(const std::string& path);

// Replaces the file's content with `data` so that a failure at any point
// leaves the previous content whole: the bytes go to a temporary file in the
// same folder, are flushed, and the temporary file is renamed over the
// target with the target's permissions. A symbolic link stays a link (the
// file it names is replaced). Where the folder cannot take a temporary file
// but the file itself is writable, and for targets that are not regular
// files (devices), the file is written in place. Returns an error message,
// empty on success.
std::string write_file_atomically(const std::string& path, const std::string& data);

}  // namespace larkspen
