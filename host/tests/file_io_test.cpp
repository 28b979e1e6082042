#include "file_io.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;

// Lowers the process's file-size limit so that a write fails part-way, as it
// would on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(AtomicWrite, AWriteThatFailsPartWayLeavesThePreviousFileWhole) {
  TempFolder dir;
  const std::string path = dir / "note.lkp";
  const std::string previous = R"j({"title":"keep me","content":"<p>old</p>"})j";
  write_bytes(path, previous);
  std::string error;
  {
    FileSizeLimit limit(4096);
    error = write_file_atomically(path, std::string(100000, 'n'));
  }
  EXPECT_EQ(error, "File too large (os error 27)");
  EXPECT_EQ(read_bytes(path), previous);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

TEST(AtomicWrite, ReadOnlyFileIsRefusedNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  TempFolder dir;
  const std::string path = dir / "locked.lkp";
  write_bytes(path, "locked");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(write_file_atomically(path, "new"), "Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(path), "locked");
}

TEST(AtomicWrite, NewFileGetsTheUsualPermissions) {
  TempFolder dir;
  const mode_t mask = umask(022);
  EXPECT_EQ(write_file_atomically(dir / "new.lkp", "x"), "");
  umask(mask);
  EXPECT_EQ(std::filesystem::status(dir / "new.lkp").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

}  // namespace
}  // namespace larkspen
