#include "drafts_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os_error.hpp"
#include "posix_file.hpp"
#include "profile_folder.hpp"
#include "write_steps.hpp"

namespace larkspen {

namespace {

constexpr std::string_view kSuffix = ".draft";
constexpr std::string_view kTempPrefix = ".tmp-";

}  // namespace

DraftStore::DraftStore(std::string root) : root_(std::move(root)) {}

DraftStore::~DraftStore() {
  std::lock_guard lock(mutex_);
  // Only an empty folder goes: whatever is in it is work not yet saved.
  if (own_) ::rmdir(own_->path().c_str());
}

std::optional<std::string> DraftStore::own_folder() const {
  std::lock_guard lock(mutex_);
  return own_ ? std::optional(own_->path()) : std::nullopt;
}

std::optional<Failure> DraftStore::ensure_own_folder() {
  if (own_) return std::nullopt;
  int error = 0;
  own_ = InstanceLock::create(root_, error);
  if (!own_) return system_failure(error);
  return std::nullopt;
}

std::optional<Failure> DraftStore::store(Draft draft) {
  if (auto fault = draft_fault(draft)) return Failure{protocol::error::invalid_args, std::move(*fault), nullptr};
  draft.time = utc_text(system_ms());
  const std::string header = draft_header(draft);
  std::lock_guard lock(mutex_);
  auto error = write_draft(draft, header);
  if (error && !own_) error = write_draft(draft, header);  // the folder was gone: made anew
  return error;
}

std::optional<Failure> DraftStore::write_draft(const Draft& draft, std::string_view header) {
  if (auto error = ensure_own_folder()) return error;
  // Named from the start: what an ended instance left half-written is
  // recognised by its prefix and removed with its folder.
  ReplacementFile file(own_->fd(), std::string(kTempPrefix), ReplacementFile::Naming::named);
  if (!file.open()) {
    const int error = errno;
    // Someone removed the folder under us; the caller tries once more.
    if (error == ENOENT) own_.reset();
    return system_failure(error);
  }
  if (!write_all(file.fd(), header)) return system_failure(errno);
  write_step("draft-header-written");
  if (!write_all(file.fd(), draft.body)) return system_failure(errno);
  write_step("draft-body-written");
  if (!file.commit(draft.tab + std::string(kSuffix))) return system_failure(errno);
  return std::nullopt;
}

std::optional<Failure> DraftStore::discard(std::string_view tab) {
  if (!is_valid_tab_id(tab)) return Failure{protocol::error::invalid_args, kBadTabId, nullptr};
  std::lock_guard lock(mutex_);
  if (!own_) return std::nullopt;
  const std::string name = std::string(tab) + std::string(kSuffix);
  if (::unlinkat(own_->fd(), name.c_str(), 0) != 0 && errno != ENOENT) return system_failure(errno);
  return std::nullopt;
}

std::optional<Failure> DraftStore::keep(const std::string& path, std::string_view content) {
  return store({.tab = write_copy_tab(path),
                .title = {},
                .body = std::string(content),
                .path = path,
                .kind = "write",
                .line_ending = {},
                .time = {}});
}

// Should the removal not reach the disk before a crash, the copy comes back
// holding what the file holds: offered for nothing, but nothing lost.
void DraftStore::drop(const std::string& path) { discard(write_copy_tab(path)); }

OldDrafts DraftStore::take_old() {
  std::lock_guard lock(mutex_);
  OldDrafts found;
  const int root = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return found;
  const auto names = names_in(root);
  ::close(root);
  for (const auto& name : names) {
    if (own_ && name == own_->name()) continue;
    auto held = std::find_if(taken_.begin(), taken_.end(), [&](const Taken& t) { return t.lock.name() == name; });
    if (held == taken_.end()) {
      auto abandoned = InstanceLock::take_if_abandoned(root_, name);
      if (!abandoned) continue;  // running, gone, or not an instance's folder
      held = taken_.insert(taken_.end(), Taken{std::move(*abandoned), {}});
    }
    held->read.clear();
    read_folder(*held, found);
    if (held->read.empty()) {
      remove_folder(*held);
      taken_.erase(held);
    }
  }
  std::stable_sort(found.drafts.begin(), found.drafts.end(),
                   [](const Draft& a, const Draft& b) { return a.tab < b.tab; });
  return found;
}

void DraftStore::read_folder(Taken& taken, OldDrafts& found) {
  for (const auto& name : names_in(taken.lock.fd())) {
    // Unfinished writes start with a dot; anything else is not ours to judge.
    if (name.starts_with('.') || !name.ends_with(kSuffix)) continue;
    std::string fault;
    // Never through a link: a draft names no file outside its folder.
    WholeFile file = read_regular_file(taken.lock.fd(), name, O_NOFOLLOW);
    if (!file.ok()) fault = file.not_regular ? "not a regular file" : os_error_message(file.error);
    auto draft = file.ok() ? parse_draft(std::move(file.bytes), fault) : std::nullopt;
    if (draft && draft->tab + std::string(kSuffix) != name) {
      fault = "the draft names another tab";
      draft.reset();
    }
    if (!draft) {
      found.damaged.push_back(put_aside(taken, name, fault));
      continue;
    }
    found.drafts.push_back(std::move(*draft));
    taken.read.push_back(name);
  }
}

DamagedDraft DraftStore::put_aside(const Taken& taken, const std::string& file, std::string reason) {
  const std::string folder = root_ + "/" + kDamagedFolder;
  const std::string where = taken.lock.path() + "/" + file;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return {where, reason + "; left where it was: " + os_error_message(errno)};
  const std::string stem = folder + "/" + taken.lock.name() + "-" + file;
  for (int n = 0; n < 100; ++n) {
    const std::string target = n == 0 ? stem : stem + "." + std::to_string(n);
    if (::renameat2(taken.lock.fd(), file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return {target, reason};
    if (errno != EEXIST) return {where, reason + "; left where it was: " + os_error_message(errno)};
  }
  return {where, reason + "; left where it was: " + os_error_message(EEXIST)};
}

size_t DraftStore::remove_folder(Taken& taken) {
  size_t removed = 0;
  const int fd = taken.lock.fd();
  for (const auto& name : taken.read)
    if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
  // Writes cut short by the end of the instance that made them.
  for (const auto& name : names_in(fd))
    if (name.starts_with(kTempPrefix)) ::unlinkat(fd, name.c_str(), 0);
  taken.read.clear();
  ::rmdir(taken.lock.path().c_str());  // stays when something unknown is left in it
  return removed;
}

size_t DraftStore::remove_old() {
  std::lock_guard lock(mutex_);
  size_t removed = 0;
  for (auto& taken : taken_) removed += remove_folder(taken);
  taken_.clear();
  return removed;
}

void DraftStore::remove_own() {
  std::lock_guard lock(mutex_);
  taken_.clear();
  if (!own_) return;
  for (const auto& name : names_in(own_->fd())) ::unlinkat(own_->fd(), name.c_str(), 0);
  ::rmdir(own_->path().c_str());
  own_.reset();
}

}  // namespace larkspen
