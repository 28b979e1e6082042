#include "drafts_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "json_text.hpp"
#include "os_error.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr std::string_view kFormat = "larkspen-draft/1";
constexpr std::string_view kSuffix = ".draft";
constexpr std::string_view kTempPrefix = ".tmp-";
constexpr size_t kMaxTabLength = 128;
constexpr size_t kReadPiece = size_t{1} << 16;

std::string utc_now() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm parts {};
  gmtime_r(&seconds, &parts);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(ms % 1000));
  return text;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> names_in(int folder_fd) {
  std::vector<std::string> names;
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The whole of a regular file in a folder; none with `fault` set otherwise.
// A pipe or a device is refused before a byte is read: reading one could
// block the file worker for ever.
std::optional<std::string> read_in(int folder_fd, const std::string& name, std::string& fault) {
  const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    fault = os_error_message(errno);
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    fault = os_error_message(errno);
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fault = S_ISDIR(st.st_mode) ? os_error_message(EISDIR) : "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char piece[kReadPiece];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fault = os_error_message(errno);
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool valid_tab(std::string_view tab) {
  if (tab.empty() || tab.size() > kMaxTabLength) return false;
  return std::all_of(tab.begin(), tab.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

const std::string* string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::optional<std::string> draft_fault(const Draft& draft) {
  if (!valid_tab(draft.tab)) return "the tab id must be 1 to 128 letters, digits, '-' or '_'";
  if (draft.kind != "note" && draft.kind != "text") return "the kind must be \"note\" or \"text\"";
  const bool text = draft.kind == "text";
  const auto& ending = draft.line_ending;
  if (text && ending != "\n" && ending != "\r\n" && ending != "\r")
    return "a text file's line ending must be \"\\n\", \"\\r\\n\" or \"\\r\"";
  if (!text && !ending.empty()) return "a note has no line ending";
  if (!is_valid_utf8(draft.title) || !is_valid_utf8(draft.body) || (draft.path && !is_valid_utf8(*draft.path)))
    return "the text is not UTF-8";
  if (draft.path && (draft.path->empty() || draft.path->find('\0') != std::string::npos))
    return "the path is empty or holds NUL";
  return std::nullopt;
}

std::string draft_header(const Draft& draft) {
  nlohmann::json header = {
      {"bodyBytes", draft.body.size()},
      {"format", kFormat},
      {"kind", draft.kind},
      {"lineEnding", draft.line_ending.empty() ? nlohmann::json(nullptr) : nlohmann::json(draft.line_ending)},
      {"path", draft.path ? nlohmann::json(*draft.path) : nlohmann::json(nullptr)},
      {"tab", draft.tab},
      {"time", draft.time},
      {"title", draft.title},
  };
  return to_json_text(header) + "\n";
}

std::optional<Draft> parse_draft(std::string bytes, std::string& fault) {
  const auto end = bytes.find('\n');
  if (end == std::string::npos) {
    fault = "no header line";
    return std::nullopt;
  }
  JsonParse parsed = parse_json_text(std::string_view(bytes).substr(0, end));
  if (!parsed.ok()) {
    fault = "the header is not JSON: " + parsed.error;
    return std::nullopt;
  }
  const nlohmann::json& header = parsed.value;
  const std::string* format = header.is_object() ? string_member(header, "format") : nullptr;
  if (!format || *format != kFormat) {
    fault = "not a draft of this format";
    return std::nullopt;
  }
  const auto body_bytes = header.find("bodyBytes");
  const size_t present = bytes.size() - end - 1;
  if (body_bytes == header.end() || !body_bytes->is_number_unsigned() || body_bytes->get<uint64_t>() != present) {
    fault = "the body is cut short or too long";
    return std::nullopt;
  }
  const std::string* tab = string_member(header, "tab");
  const std::string* title = string_member(header, "title");
  const std::string* kind = string_member(header, "kind");
  const std::string* time = string_member(header, "time");
  const auto path = header.find("path");
  const auto ending = header.find("lineEnding");
  if (!tab || !title || !kind || !time || path == header.end() || !(path->is_null() || path->is_string()) ||
      ending == header.end() || !(ending->is_null() || ending->is_string())) {
    fault = "a member of the header is missing or of the wrong type";
    return std::nullopt;
  }
  Draft draft;
  draft.tab = *tab;
  draft.title = *title;
  draft.kind = *kind;
  draft.time = *time;
  if (path->is_string()) draft.path = path->get<std::string>();
  if (ending->is_string()) draft.line_ending = ending->get<std::string>();
  bytes.erase(0, end + 1);
  draft.body = std::move(bytes);
  if (auto why = draft_fault(draft)) {
    fault = *why;
    return std::nullopt;
  }
  return draft;
}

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

std::optional<std::string> DraftStore::ensure_own_folder() {
  if (own_) return std::nullopt;
  std::string error;
  own_ = InstanceLock::create(root_, error);
  if (!own_) return error;
  return std::nullopt;
}

std::optional<std::string> DraftStore::store(Draft draft) {
  if (auto fault = draft_fault(draft)) return fault;
  draft.time = utc_now();
  const std::string header = draft_header(draft);
  std::lock_guard lock(mutex_);
  auto error = write_draft(draft, header);
  if (error && !own_) error = write_draft(draft, header);  // the folder was gone: made anew
  return error;
}

std::optional<std::string> DraftStore::write_draft(const Draft& draft, std::string_view header) {
  if (auto error = ensure_own_folder()) return error;
  std::string temp = own_->path() + "/" + std::string(kTempPrefix) + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // Someone removed the folder under us; the caller tries once more.
    if (error == ENOENT) own_.reset();
    return os_error_message(error);
  }
  bool ok = write_all(fd, header) && write_all(fd, draft.body) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  const std::string name = draft.tab + std::string(kSuffix);
  if (ok && ::renameat(AT_FDCWD, temp.c_str(), own_->fd(), name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return os_error_message(error);
  }
  // The rename itself must reach the disk for the new draft to survive a power cut.
  ::fsync(own_->fd());
  return std::nullopt;
}

std::optional<std::string> DraftStore::discard(std::string_view tab) {
  if (!valid_tab(tab)) return "the tab id must be 1 to 128 letters, digits, '-' or '_'";
  std::lock_guard lock(mutex_);
  if (!own_) return std::nullopt;
  const std::string name = std::string(tab) + std::string(kSuffix);
  if (::unlinkat(own_->fd(), name.c_str(), 0) != 0 && errno != ENOENT) return os_error_message(errno);
  return std::nullopt;
}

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
    auto bytes = read_in(taken.lock.fd(), name, fault);
    auto draft = bytes ? parse_draft(std::move(*bytes), fault) : std::nullopt;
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
