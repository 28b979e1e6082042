/*
 * Keeps closed tabs on disk, one file each: a line of JSON, then the body's raw bytes. put checks
 * a tab, gives it an id that begins with the time, writes it under that name and drops the oldest
 * beyond the limit. list loads headers, read a whole entry; both go through parse_closed_tab,
 * which holds what comes from disk to the same closed_tab_fault rules as put does new tabs. The id
 * is the file name without its suffix and is not in the header, so list and read fill it in. A
 * mutex serialises the operations of one ClosedTabs object.
 */
#include "closed_tabs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "draft_format.hpp"
#include "json_text.hpp"
#include "os_error.hpp"
#include "posix_file.hpp"
#include "profile_folder.hpp"
#include "utf8.hpp"

namespace larkspen {

namespace {

constexpr std::string_view kFormat = "larkspen-closed/1";
constexpr std::string_view kSuffix = ".closed";
// The time at the start of a name: milliseconds, zero-padded, so that the
// names sort as the times do.
constexpr size_t kTimeDigits = 16;
// A caret is a few numbers; anything larger is not the page's.
constexpr size_t kMaxCaretText = 4096;
// A header holds a title and a path: far less than this.
constexpr size_t kMaxHeader = 1 << 20;

// The entries' ids in the folder, oldest first.
std::vector<std::string> ids_in(int folder) {
  std::vector<std::string> ids;
  for (const std::string_view name : names_in(folder)) {
    // Passes over hidden names, such as those with the ".tmp-" prefix that put uses, and files
    // with another suffix.
    if (name.starts_with('.') || !name.ends_with(kSuffix)) continue;
    const std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (is_valid_tab_id(id)) ids.emplace_back(id);
  }
  return ids;
}

// Reads the time back from the first 16 characters: "0001700000000000-42" gives 1700000000000.
// None when the id is shorter or holds anything but digits there. Sixteen digits stay far below
// the int64_t limit, so the sum cannot overflow.
std::optional<int64_t> time_of(std::string_view id) {
  if (id.size() < kTimeDigits) return std::nullopt;
  int64_t ms = 0;
  for (char c : id.substr(0, kTimeDigits)) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  return ms;
}

std::string file_name(std::string_view id) { return std::string(id) + std::string(kSuffix); }

void unlink_entry(int folder, std::string_view id) { ::unlinkat(folder, file_name(id).c_str(), 0); }

// The file's first line, read in pieces: a list of the bin never reads the
// megabytes of a note.
std::optional<std::string> read_header(int folder, std::string_view id) {
  const int fd = ::openat(folder, file_name(id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char piece[16 * 1024];
  // The size is tested before a read, so the result may run past kMaxHeader by less than one
  // piece. It may also hold the start of the body; the parser cuts at the first newline and
  // refuses bytes that have none.
  while (bytes.size() < kMaxHeader && bytes.find('\n') == std::string::npos) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(piece, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// The pointer leads into `object` and is good only while that lives unchanged. Null stands for an
// absent member and for one of another type alike.
const std::string* string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> optional_member(const nlohmann::json& object, const char* key) {
  const std::string* value = string_member(object, key);
  return value ? std::optional(*value) : std::nullopt;
}

nlohmann::json or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string_view tied_file_name(TiedFile state) {
  switch (state) {
    case TiedFile::unchanged:
      return "unchanged";
    case TiedFile::changed:
      return "changed";
    case TiedFile::gone:
      return "gone";
    case TiedFile::none:
      break;
  }
  return "none";
}

TiedFile tied_file_state(const ClosedTab& tab) {
  if (!tab.path) return TiedFile::none;
  struct stat st;
  // A missing file or folder counts as gone. Any other error, such as a lack of permission, counts
  // as changed, since the contents cannot be confirmed.
  if (::stat(tab.path->c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? TiedFile::gone : TiedFile::changed;
  // Without a record of what it held, nothing says the file is the same.
  if (!tab.tied || static_cast<uint64_t>(st.st_size) != tab.tied->size) return TiedFile::changed;
  // Hashing reads the file's contents, so it waits until the size has matched. The size is
  // compared once more below because the file may have changed since stat.
  const auto digest = digest_file(*tab.path);
  return digest && digest->size == tab.tied->size && digest->hash == tab.tied->hash ? TiedFile::unchanged
                                                                                    : TiedFile::changed;
}

std::optional<std::string> closed_tab_fault(const ClosedTab& tab) {
  // The same rules as a draft's: kind, line ending, UTF-8, the path.
  const Draft as_draft{.tab = "closed",
                       .title = tab.title,
                       .body = {},
                       .path = tab.path,
                       .kind = tab.kind,
                       .line_ending = tab.line_ending,
                       .time = {}};
  if (tab.kind == "write") return "the kind must be \"note\" or \"text\"";
  if (auto fault = draft_fault(as_draft)) return fault;
  if (!is_valid_utf8(tab.body)) return "the text is not UTF-8";
  if (!tab.caret.is_null() && !tab.caret.is_object()) return "the caret must be an object or null";
  // Measured on the JSON text: 4096 bytes pass, 4097 do not.
  if (to_json_text(tab.caret).size() > kMaxCaretText) return "the caret is too large";
  return std::nullopt;
}

std::string closed_tab_header(const ClosedTab& tab) {
  nlohmann::json header = {
      {"bodyBytes", tab.body.size()},
      {"caret", tab.caret},
      {"encoding", or_null(tab.encoding)},
      {"format", kFormat},
      {"identity", or_null(tab.identity)},
      {"kind", tab.kind},
      {"lineEnding", tab.line_ending.empty() ? nlohmann::json(nullptr) : nlohmann::json(tab.line_ending)},
      {"path", or_null(tab.path)},
      {"tied", tab.tied ? nlohmann::json{{"hash", tab.tied->hash}, {"size", tab.tied->size}} : nlohmann::json(nullptr)},
      {"time", tab.time},
      {"title", tab.title},
      {"unsaved", tab.unsaved},
  };
  // The parser takes the first newline as the end of the header, so the JSON before it must stay
  // on a single line.
  return to_json_text(header) + "\n";
}

std::optional<ClosedTab> parse_closed_tab(std::string bytes, bool header_only, std::string& fault) {
  const auto end = bytes.find('\n');
  if (end == std::string::npos) {
    fault = "no header line";
    return std::nullopt;
  }
  JsonParse parsed = parse_json_text(std::string_view(bytes).substr(0, end));
  const nlohmann::json& header = parsed.value;
  const std::string* format = parsed.ok() && header.is_object() ? string_member(header, "format") : nullptr;
  if (!format || *format != kFormat) {
    fault = "not a closed tab of this format";
    return std::nullopt;
  }
  const std::string* title = string_member(header, "title");
  const std::string* kind = string_member(header, "kind");
  const std::string* time = string_member(header, "time");
  const auto body_bytes = header.find("bodyBytes");
  const auto unsaved = header.find("unsaved");
  // The JSON library stores a non-negative whole number as unsigned, so a negative or fractional
  // length is refused here.
  if (!title || !kind || !time || body_bytes == header.end() || !body_bytes->is_number_unsigned() ||
      unsaved == header.end() || !unsaved->is_boolean()) {
    fault = "a member of the header is missing or of the wrong type";
    return std::nullopt;
  }
  // With the newline at index 200 and 212 bytes in all, the body is 212 - 200 - 1 = 11 bytes. With
  // `header_only` the bytes may stop anywhere in the body, so the length is not compared.
  if (!header_only && body_bytes->get<uint64_t>() != bytes.size() - end - 1) {
    fault = "the body is cut short or too long";
    return std::nullopt;
  }
  ClosedTab tab;
  tab.title = *title;
  tab.kind = *kind;
  tab.time = *time;
  tab.unsaved = unsaved->get<bool>();
  tab.path = optional_member(header, "path");
  tab.identity = optional_member(header, "identity");
  tab.encoding = optional_member(header, "encoding");
  tab.line_ending = optional_member(header, "lineEnding").value_or("");
  if (const auto caret = header.find("caret"); caret != header.end()) tab.caret = *caret;
  // A damaged record does not reject the entry: `tied` stays empty, and tied_file_state then
  // cannot report the file as unchanged.
  if (const auto tied = header.find("tied"); tied != header.end() && tied->is_object()) {
    const auto size = tied->find("size");
    const auto hash = tied->find("hash");
    if (size != tied->end() && size->is_number_unsigned() && hash != tied->end() && hash->is_number_unsigned())
      tab.tied = FileDigest{size->get<uint64_t>(), hash->get<uint64_t>()};
  }
  if (!header_only) {
    bytes.erase(0, end + 1);
    tab.body = std::move(bytes);
  }
  if (auto why = closed_tab_fault(tab)) {
    fault = *why;
    return std::nullopt;
  }
  return tab;
}

ClosedTabs::ClosedTabs(std::string folder, Clock clock)
    : folder_(std::move(folder)), clock_(clock ? std::move(clock) : Clock(system_ms)) {}

// The caller closes the returned descriptor. On failure it is negative and `error` holds the
// errno, by which read and remove tell a missing folder from other trouble.
int ClosedTabs::open_folder(bool create, int& error) {
  if (create) {
    // The drafts' folder may not be there yet; both are private.
    const auto slash = folder_.rfind('/');
    // The results of both mkdir calls are ignored: a folder that exists already is fine, and a
    // real failure shows when the open below fails.
    if (slash != std::string::npos && slash > 0) ::mkdir(folder_.substr(0, slash).c_str(), 0700);
    ::mkdir(folder_.c_str(), 0700);
  }
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return fd;
}

ClosedTabs::Put ClosedTabs::put(ClosedTab tab) {
  if (auto fault = closed_tab_fault(tab)) return {{}, Failure{protocol::error::invalid_args, std::move(*fault), nullptr}};
  std::lock_guard lock(mutex_);
  int error = 0;
  const int folder = open_folder(true, error);
  if (folder < 0) return {{}, system_failure(error)};
  const int64_t now = clock_();
  // The process and a count keep two closings in one millisecond apart,
  // in this instance and between instances; the random part, between runs
  // that were given the same process number.
  static thread_local std::mt19937 random{std::random_device{}()};
  static std::atomic<uint32_t> sequence{0};
  char id[80];
  // Gives, for example, "0001700000000000-4242-0000000001-1a2b3c4d". The count is padded like the
  // time, so two closings by one process in the same millisecond still sort in order.
  std::snprintf(id, sizeof id, "%0*lld-%d-%010u-%08x", static_cast<int>(kTimeDigits), static_cast<long long>(now),
                static_cast<int>(::getpid()), ++sequence, static_cast<unsigned>(random()));
  tab.id = id;
  tab.time = utc_text(now);
  const std::string header = closed_tab_header(tab);
  ReplacementFile file(folder, ".tmp-", ReplacementFile::Naming::nameless_until_done);
  std::optional<Failure> failure;
  // Stops at the first step that fails, and errno is read before the close below can replace it.
  if (!file.open() || !write_all(file.fd(), header) || !write_all(file.fd(), tab.body) ||
      !file.commit(file_name(tab.id)))
    failure = system_failure(errno);
  // Runs after the commit, so the new entry counts among the kept ones and a failed put costs no
  // old entry.
  if (!failure) keep_newest(folder);
  ::close(folder);
  if (failure) return {{}, std::move(failure)};
  return {tab.id, std::nullopt};
}

void ClosedTabs::keep_newest(int folder) {
  auto ids = ids_in(folder);
  if (ids.size() <= kKept) return;
  // The ids run oldest first, so cutting the tail leaves the ones to delete: of 23, the 3 oldest.
  ids.resize(ids.size() - kKept);
  for (const auto& id : ids) unlink_entry(folder, id);
}

void ClosedTabs::remove_expired(int folder) {
  const int64_t oldest = clock_() - kKeptFor;
  for (const auto& id : ids_in(folder)) {
    const auto time = time_of(id);
    // An entry exactly at the limit stays, and so does one whose id carries no readable time.
    if (time && *time < oldest) unlink_entry(folder, id);
  }
}

std::vector<ClosedTab> ClosedTabs::list() {
  std::lock_guard lock(mutex_);
  std::vector<ClosedTab> found;
  int error = 0;
  const int folder = open_folder(false, error);
  // A folder that cannot be opened lists as an empty bin. expired_removed_ stays false, so a later
  // call still does the clean-up.
  if (folder < 0) return found;
  if (!expired_removed_) remove_expired(folder);
  expired_removed_ = true;
  auto ids = ids_in(folder);
  std::reverse(ids.begin(), ids.end());
  for (const auto& id : ids) {
    auto header = read_header(folder, id);
    std::string fault;
    auto tab = header ? parse_closed_tab(std::move(*header), true, fault) : std::nullopt;
    // One that cannot be read is passed over; it leaves with age like any other.
    if (!tab) continue;
    tab->id = id;
    found.push_back(std::move(*tab));
  }
  ::close(folder);
  return found;
}

std::optional<ClosedTab> ClosedTabs::read(std::string_view id, Failure& failure) {
  // The id becomes part of a file name, so it is checked before one is built from it.
  if (!is_valid_tab_id(id)) {
    failure = {protocol::error::invalid_args, "not the id of a closed tab", nullptr};
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  int error = 0;
  const int folder = open_folder(false, error);
  if (folder < 0) {
    failure = error == ENOENT ? Failure{protocol::error::not_found, "the bin is empty", nullptr} : system_failure(error);
    return std::nullopt;
  }
  WholeFile file = read_regular_file(folder, file_name(id), O_NOFOLLOW);
  ::close(folder);
  if (!file.ok()) {
    failure = file.error == ENOENT ? Failure{protocol::error::not_found, "no such closed tab", nullptr}
              : file.not_regular   ? Failure{protocol::error::not_regular_file, "not a regular file", nullptr}
                                   : system_failure(file.error);
    return std::nullopt;
  }
  std::string fault;
  auto tab = parse_closed_tab(std::move(file.bytes), false, fault);
  if (!tab) {
    failure = {protocol::error::failed, "the closed tab cannot be read: " + fault, nullptr};
    return std::nullopt;
  }
  tab->id = std::string(id);
  return tab;
}

std::optional<Failure> ClosedTabs::remove(std::string_view id) {
  if (!is_valid_tab_id(id)) return Failure{protocol::error::invalid_args, "not the id of a closed tab", nullptr};
  std::lock_guard lock(mutex_);
  int error = 0;
  const int folder = open_folder(false, error);
  // Without the folder there is no entry either, which is the state asked for, so this counts as
  // success.
  if (folder < 0) return error == ENOENT ? std::nullopt : std::optional(system_failure(error));
  const bool gone = ::unlinkat(folder, file_name(id).c_str(), 0) == 0 || errno == ENOENT;
  // Saved before close, which may overwrite errno.
  error = errno;
  ::close(folder);
  return gone ? std::nullopt : std::optional(system_failure(error));
}

}  // namespace larkspen
