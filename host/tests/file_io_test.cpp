/*
 * Puts save_file() through writes that fail, files it must not replace and files whose owner,
 * links or folder limit how it may write. A save either renames a new file over the old one or
 * writes into the old one in place, and the tests tell which by comparing inode numbers, link
 * counts and the entries left in the folder. Full disks and other users are real here, made with a
 * small mounted file system and a thread with changed credentials; tests that cannot do without
 * root are skipped when it is missing.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "file_size_limit.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;

constexpr uid_t kNobody = 65534;
// Plain numbers that need no account behind them, since the kernel compares ids without looking up
// names.
constexpr uid_t kOtherUser = 4243;
constexpr gid_t kOtherGroup = 4242;

// A small file system of its own, so that a disk can really be full.
class SmallDisk {
 public:
  // Mounts over the temporary folder, so paths made with `/` lie on the small disk. A refused
  // mount is kept as a text for the test to skip with, not treated as a failure.
  explicit SmallDisk(const std::string& size) {
    const std::string options = "size=" + size;
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      why_not_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "); it takes root";
  }
  ~SmallDisk() {
    // Runs before `dir_` is destroyed, so the folder is an ordinary one again when its turn comes.
    // MNT_DETACH takes the mount out of the tree even if something still has a file open on it.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  // The `{}` is a default-made iterator, which marks the end of a directory.
  size_t entries() const { return std::distance(std::filesystem::directory_iterator(dir_.path()), {}); }

 private:
  TempFolder dir_;
  bool mounted_ = false;
  std::string why_not_;
};

// Runs `work` on a thread of its own with another user's credentials, the
// way an ordinary user's program runs. Credentials belong to each thread in
// the kernel; the raw calls change only this thread's (the C library's
// wrappers would change every thread's). Needs root to switch.
bool run_as(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<void()>& work) {
  // False means that `work` has not run at all, so the caller has to check the result before it
  // looks at what `work` should have set.
  if (geteuid() != 0) return false;
  std::thread([&] {
    // The user id goes last: once it is given up, the thread may no longer change its groups.
    // Nothing is switched back, because the thread ends with `work`, and joining it at once makes
    // it fine for `work` to fill in the caller's locals.
    if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0 || syscall(SYS_setresgid, gid, gid, gid) != 0 ||
        syscall(SYS_setresuid, uid, uid, uid) != 0) {
      ADD_FAILURE() << "cannot switch to user " << uid << ": " << std::strerror(errno);
      return;
    }
    work();
  }).join();
  return true;
}

// What a failed write says; empty when it worked.
std::string message_of(const FileWrite& written) { return written.failure ? written.failure->message : ""; }

struct stat stat_of(const std::string& path) {
  // stat() follows symbolic links, so this describes the target. A failed call is reported and
  // gives zeros.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(SaveFile, AWriteThatFailsPartWayLeavesThePreviousFileWhole) {
  TempFolder dir;
  const std::string path = dir / "note.lkp";
  const std::string previous = R"j({"title":"keep me","content":"<p>old</p>"})j";
  write_bytes(path, previous);
  FileWrite written;
  {
    // 100000 bytes go past the limit of 4096, so the write breaks off part-way. The block ends the
    // limit before the checks below.
    FileSizeLimit limit(4096);
    written = save_file(path, std::string(100000, 'n'));
  }
  EXPECT_EQ(message_of(written), "File too large (os error 27)");
  EXPECT_FALSE(written.old_content_lost);
  EXPECT_EQ(read_bytes(path), previous);
  // The one entry is the note itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

TEST(SaveFile, AFullDiskLeavesTheOldFileWholeAndNothingBeside) {
  SmallDisk disk("64k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  // Both old notes fit on the 64 KiB disk together, about 8 KB each, while the 200000 bytes of the
  // new content could not fit even if it were empty.
  const std::string old_note = R"j({"title":"old","content":")j" + std::string(8000, 'o') + "\"}";
  const std::string too_big = std::string(200000, 'n');

  // Replaced by a rename, and written in place (a second name keeps it from
  // being replaced): in both the full disk is found before the old bytes go.
  const std::string single = disk / "single.lkp";
  const std::string linked = disk / "linked.lkp";
  write_bytes(single, old_note);
  write_bytes(linked, old_note);
  ASSERT_EQ(::link(linked.c_str(), (disk / "other-name.lkp").c_str()), 0);

  for (const auto& path : {single, linked}) {
    SCOPED_TRACE(path);
    const FileWrite written = save_file(path, too_big);
    EXPECT_EQ(message_of(written), "No space left on device (os error 28)");
    EXPECT_FALSE(written.old_content_lost);
    EXPECT_EQ(read_bytes(path), old_note);
  }
  EXPECT_EQ(read_bytes(disk / "other-name.lkp"), old_note);
  // single.lkp, linked.lkp and its second name.
  EXPECT_EQ(disk.entries(), 3u) << "a temporary file was left";
  // What fits is still written.
  EXPECT_TRUE(save_file(single, "{}").ok());
  EXPECT_EQ(read_bytes(single), "{}");
}

TEST(SaveFile, AllNamesOfAFileWithSeveralLinksSeeTheNewContent) {
  TempFolder dir;
  const std::string path = dir / "note.lkp";
  const std::string other = dir / "backup-name.lkp";
  // Longer than what is saved next, so a write in place that did not cut the file would leave a
  // tail of the old text.
  write_bytes(path, "old content that is longer");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  const ino_t inode = stat_of(path).st_ino;

  ASSERT_TRUE(save_file(path, "new").ok());
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_EQ(read_bytes(other), "new");
  // The same inode shows that the file was written in place. A rename would have given `path` a
  // new file and left the other name with the old content.
  EXPECT_EQ(stat_of(path).st_ino, inode);
  EXPECT_EQ(stat_of(path).st_nlink, 2u);
}

TEST(SaveFile, OwnerGroupAndPermissionsStayWhatTheyWere) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users and groups need root to set up";
  // A rename is expected only where the writer can give a new file the old owner and group. In the
  // second case user 65534 belongs to group 4242 and may hand the file to it, so the inode
  // changes; in the third that membership is missing, so the file is written in place and keeps
  // its group.
  const struct {
    const char* what;
    uid_t writer;
    gid_t writer_group;
    std::vector<gid_t> writer_groups;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool replaced;  // by a rename (a new inode); otherwise written in place
  } cases[] = {
      {"the superuser saves another user's file", 0, 0, {}, kOtherUser, kOtherGroup, 0640, true},
      {"a user saves a file of theirs in one of their other groups", kNobody, kNobody, {kOtherGroup}, kNobody,
       kOtherGroup, 0664, true},
      {"a user saves a file of theirs in a group they left", kNobody, kNobody, {}, kNobody, kOtherGroup, 0664, false},
      {"a user saves another user's file they may write", kNobody, kNobody, {}, kOtherUser, kNobody, 0666, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    // Lets each of the writers make files here, so that writing in place follows from the owner
    // and group and not from a closed folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string path = dir / "note.lkp";
    write_bytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const ino_t inode = stat_of(path).st_ino;

    FileWrite written;
    ASSERT_TRUE(run_as(c.writer, c.writer_group, c.writer_groups, [&] { written = save_file(path, "new"); }));
    EXPECT_TRUE(written.ok()) << message_of(written);
    EXPECT_EQ(read_bytes(path), "new");
    const struct stat after = stat_of(path);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    // Keeps the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_ino != inode, c.replaced);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(SaveFile, AFileTheUserMayNotWriteIsRefusedNotReplaced) {
  TempFolder dir;
  // With the folder open to all, replacing the file by a rename would be possible, so the refusal
  // has to come from the file's own permissions.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const std::string path = dir / "locked.lkp";
  write_bytes(path, "locked");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Permission bits do not stop root, so as root the file is given to another user and saved with
  // that user's rights. Even its owner may not write to it with mode 0444.
  if (geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  FileWrite written;
  const auto save = [&] { written = save_file(path, "new"); };
  if (geteuid() == 0)
    ASSERT_TRUE(run_as(kNobody, kNobody, {}, save));
  else
    save();
  EXPECT_EQ(message_of(written), "Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(path), "locked");
}

TEST(SaveFile, PipesSocketsAndDevicesAreRefusedWithoutWaiting) {
  TempFolder dir;
  const std::string pipe = dir / "pipe.lkp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socket_path = dir / "socket.lkp";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts as zeros and one byte less than its size is copied, so the path always ends
  // in a NUL. Binding is what makes the socket file.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string link_to_pipe = dir / "link.lkp";
  std::filesystem::create_symlink(pipe, link_to_pipe);

  for (const std::string& path : {pipe, socket_path, link_to_pipe, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // Saves on another thread so that a save that hangs can be noticed here.
    auto saving = std::async(std::launch::async, [path] { return save_file(path, "x"); });
    // A pipe without a reader would hold an open for writing for ever.
    if (saving.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // The reader opened next releases an open that is waiting for one; otherwise get() below
      // would wait as well.
      ADD_FAILURE() << "the save was still waiting after 5 s";
      ::close(::open(path.c_str(), O_RDONLY | O_NONBLOCK));  // lets it go
    }
    EXPECT_EQ(message_of(saving.get()), kNotRegularFile);
  }
  // Still a pipe and still a device: the refused saves did not put a regular file in their place.
  EXPECT_TRUE(S_ISFIFO(stat_of(pipe).st_mode));
  EXPECT_TRUE(S_ISCHR(stat_of("/dev/null").st_mode));
  ::close(sock);
}

TEST(SaveFile, NewFileGetsTheUsualPermissions) {
  TempFolder dir;
  // The mask belongs to the whole process, so it is fixed for this one save and then put back.
  // With 022 the expected mode is 0644, whatever the tests were started with.
  const mode_t mask = umask(022);
  EXPECT_TRUE(save_file(dir / "new.lkp", "x").ok());
  umask(mask);
  EXPECT_EQ(std::filesystem::status(dir / "new.lkp").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST(SaveFile, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder the saving user cannot write needs root to set up";
  TempFolder dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // others may enter, not add files
  const std::string path = dir / "note.lkp";
  write_bytes(path, "old and longer");
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  FileWrite written;
  // Root owns the folder, so this user cannot put a temporary file beside the note and only the
  // note itself can be written. The shorter new text also shows that the old one is cut off.
  ASSERT_TRUE(run_as(kNobody, kNobody, {}, [&] { written = save_file(path, "new"); }));
  EXPECT_TRUE(written.ok()) << message_of(written);
  EXPECT_EQ(read_bytes(path), "new");
}

}  // namespace
}  // namespace larkspen
