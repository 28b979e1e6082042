/*
 * Gives a test a scratch folder that lasts as long as its TempFolder object, and helpers that
 * write and read whole files in binary, so line ends and NULs are kept.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace larkspen::testing {

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // Must be a writable string, as mkdtemp replaces the six X characters in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "larkspen-host-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // A test may have taken away the folder's write permission, which would block the removal
    // below.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace larkspen::testing
