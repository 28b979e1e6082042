#include "private_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "file_io.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The file-creation mask is the whole process's: what changes it runs in a
// child, and the test looks at the files it left.
void in_child(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PrivateFiles, WhatTheProgramMakesIsPrivateAndWhatTheUserSavesKeepsTheUsersMode) {
  TempFolder dir;
  write_bytes(dir / "shared.lkp", "old");
  ::chmod((dir / "shared.lkp").c_str(), 0664);
  in_child([&] {
    ::umask(002);
    make_created_files_private();
    make_created_files_private();  // a second call must not take 077 for the user's mask
    write_bytes(dir / "engine-file", "x");
    ::mkdir((dir / "engine-folder").c_str(), 0777);
    save_file(dir / "saved-anew.lkp", "{}");
    save_file(dir / "shared.lkp", "{}");
  });
  const struct {
    const char* name;
    mode_t mode;
  } expected[] = {
      {"engine-file", 0600},
      {"engine-folder", 0700},
      {"saved-anew.lkp", 0664},
      {"shared.lkp", 0664},
  };
  for (const auto& e : expected) EXPECT_EQ(mode_of(dir / e.name), e.mode) << e.name;
}

TEST(PrivateFiles, AnOldProfileIsMendedWithoutFollowingItsLinks) {
  TempFolder dir;
  const std::string root = dir / "profile";
  fs::create_directories(root + "/localstorage/deeper");
  write_bytes(root + "/localstorage/origin.localstorage", "text");
  write_bytes(root + "/localstorage/deeper/run.sh", "#!/bin/sh");
  write_bytes(dir / "outside.txt", "not ours");
  fs::create_directory(dir / "outside-folder");
  fs::create_symlink(dir / "outside.txt", root + "/link-to-file");
  fs::create_symlink(dir / "outside-folder", root + "/link-to-folder");
  const struct {
    std::string path;
    mode_t before;
    mode_t after;
  } cases[] = {
      {root, 0755, 0700},
      {root + "/localstorage", 0775, 0700},
      {root + "/localstorage/deeper", 0500, 0700},
      {root + "/localstorage/origin.localstorage", 0644, 0600},
      {root + "/localstorage/deeper/run.sh", 0755, 0700},
      {dir / "outside.txt", 0644, 0644},
      {dir / "outside-folder", 0755, 0755},
  };
  // The deepest first: a folder of mode 0500 takes no chmod of what is in it
  // from a user who is not root.
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) ASSERT_EQ(::chmod(it->path.c_str(), it->before), 0);

  make_folder_private(root);
  for (const auto& c : cases) EXPECT_EQ(mode_of(c.path), c.after) << c.path;
  EXPECT_TRUE(fs::is_symlink(root + "/link-to-file"));

  const std::string missing = dir / "new-profile/app";
  make_folder_private(missing);
  EXPECT_EQ(mode_of(missing), 0700u);
}

}  // namespace
}  // namespace larkspen
