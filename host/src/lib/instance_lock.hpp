#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkspen {

// A folder of the drafts root held under an exclusive flock on the folder
// itself. A running instance holds its own folder for as long as it lives;
// the kernel lets go when the process ends, however it ends, so a folder
// that can be locked belongs to an instance that is gone. Another instance
// holds such a folder while it offers, reads and removes its drafts, so two
// instances starting at once never take the same drafts.
class InstanceLock {
 public:
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();  // lets go of the lock; the folder stays

  // A new folder for this instance under `root` (created when missing),
  // locked before it appears under its own name, so that no other instance
  // ever sees it unlocked. None with the system's `error` number set when it
  // cannot be made.
  static std::optional<InstanceLock> create(const std::string& root, int& error);

  // The folder `name` under `root`, locked, when no running instance holds
  // it and it is still there; none otherwise.
  static std::optional<InstanceLock> take_if_abandoned(const std::string& root, const std::string& name);

  // Whether `name` can name an instance's folder (others are skipped).
  static bool is_instance_name(std::string_view name);

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  InstanceLock(int fd, std::string name, std::string path);

  int fd_ = -1;
  std::string name_;
  std::string path_;
};

}  // namespace larkspen
