#pragma once

#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.hpp"
#include "draft_format.hpp"
#include "in_place_copies.hpp"
#include "instance_lock.hpp"

namespace larkspen {

// A draft that could not be read back, and where it was put aside.
struct DamagedDraft {
  std::string kept;  // its path now; the old one when it could not be moved
  std::string reason;
};

struct OldDrafts {
  std::vector<Draft> drafts;  // in the order their tabs were made
  std::vector<DamagedDraft> damaged;
};

// The drafts of this instance, in a folder of its own under `root`
// ($XDG_DATA_HOME/app.larkspen.Larkspen/drafts), and those that instances
// no longer running left behind.
//
// Each draft is written to a new file that is flushed and renamed over the
// old one, the folder flushed after: a crash, a kill or a power cut leaves
// the old draft or the new one, whole. The folder is made at the first
// draft and held locked (InstanceLock) from then on.
//
// It also keeps the copies of in-place writes (drafts of kind "write"),
// which an instance that ends during such a write leaves to be offered
// with its other drafts.
//
// Every operation may block on the disk: call them from the file worker.
// A lock makes them safe wherever they are called from.
class DraftStore : public InPlaceCopies {
 public:
  static constexpr const char* kDamagedFolder = "damaged";

  explicit DraftStore(std::string root);
  // Lets go of every folder held; this instance's is removed when empty.
  ~DraftStore() override;
  DraftStore(const DraftStore&) = delete;
  DraftStore& operator=(const DraftStore&) = delete;

  // Replaces the tab's draft; the time is set here. Why not, or none on
  // success.
  std::optional<Failure> store(Draft draft);
  // Removes the tab's draft, if it has one.
  std::optional<Failure> discard(std::string_view tab);

  std::optional<Failure> keep(const std::string& path, std::string_view content) override;
  void drop(const std::string& path) override;

  // The drafts of every instance that is no longer running. Their folders
  // stay held, so that no other instance offers them too, until
  // remove_old() or the end of this one; a second call reads them again.
  // A draft that cannot be read is moved into the damaged folder, never
  // deleted; a folder left with nothing to offer is removed at once.
  OldDrafts take_old();
  // Removes the drafts take_old() read, and their folders. Answers how many.
  size_t remove_old();

  // A clean exit: this instance's drafts and folder go.
  void remove_own();

  // This instance's folder, once it has one.
  std::optional<std::string> own_folder() const;

 private:
  struct Taken {
    InstanceLock lock;
    std::vector<std::string> read;  // the draft files read from it
  };

  std::optional<Failure> ensure_own_folder();
  std::optional<Failure> write_draft(const Draft& draft, std::string_view header);
  void read_folder(Taken& taken, OldDrafts& found);
  DamagedDraft put_aside(const Taken& taken, const std::string& file, std::string reason);
  static size_t remove_folder(Taken& taken);

  mutable std::mutex mutex_;
  std::string root_;
  std::optional<InstanceLock> own_;
  std::list<Taken> taken_;
};

}  // namespace larkspen
