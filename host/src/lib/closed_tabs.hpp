#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.hpp"
#include "file_io.hpp"

namespace larkspen {

// A tab as it was when it was closed: enough to bring it back as it was.
struct ClosedTab {
  std::string id;  // set by the store; names its file
  std::string title;
  std::string body;         // the body's markup, as the page held it
  std::string kind = "note";  // "note" or "text"
  std::string line_ending;  // a text file's; empty for a note
  std::optional<std::string> path;  // the file the tab was tied to
  std::optional<std::string> identity;
  std::optional<std::string> encoding;  // a text file's, as the host names it
  // What this run last read from or wrote to `path`: restoring ties the tab
  // again only while the file still holds exactly that.
  std::optional<FileDigest> tied;
  bool unsaved = false;
  nlohmann::json caret;  // the page's own record of the caret, or null
  std::string time;      // when it was closed, ISO 8601 in UTC
};

// The state of a closed tab's file now, against what it was tied to.
enum class TiedFile { none, unchanged, changed, gone };
std::string_view tied_file_name(TiedFile state);
TiedFile tied_file_state(const ClosedTab& tab);

// Why a closed tab cannot be kept as it is; none when it can.
std::optional<std::string> closed_tab_fault(const ClosedTab& tab);

// The bin of closed tabs: one file per tab in `folder`
// ($XDG_DATA_HOME/app.larkspen.Larkspen/drafts/closed), shared by every
// instance. A file is complete before it has its name, and each instance
// only adds files of its own name and removes whole files, so two instances
// never tear each other's entries; a removal that finds the file gone
// already is no failure. Names start with the closing time, so their order
// is the bin's.
//
// Every operation may block on the disk: call them from the file worker.
class ClosedTabs {
 public:
  static constexpr size_t kKept = 20;
  static constexpr int64_t kKeptFor = 7LL * 24 * 60 * 60 * 1000;  // ms

  using Clock = std::function<int64_t()>;  // ms since the epoch
  explicit ClosedTabs(std::string folder, Clock clock = {});

  // Puts the tab in the bin (its id and time are set here) and lets the
  // oldest beyond the kept number go. Its id, or why not.
  struct Put {
    std::string id;
    std::optional<Failure> failure;
  };
  Put put(ClosedTab tab);

  // Newest first, without bodies. The first call of a run removes what has
  // been in the bin longer than the kept time.
  std::vector<ClosedTab> list();
  // The whole entry, or a failure (not-found when another instance took it).
  std::optional<ClosedTab> read(std::string_view id, Failure& failure);
  std::optional<Failure> remove(std::string_view id);

 private:
  int open_folder(bool create, int& error);
  void keep_newest(int folder);
  void remove_expired(int folder);

  std::mutex mutex_;
  std::string folder_;
  Clock clock_;
  bool expired_removed_ = false;
};

// The file's first line (a JSON header with the body's length) and the
// body's bytes after it, as drafts are kept.
std::string closed_tab_header(const ClosedTab& tab);
std::optional<ClosedTab> parse_closed_tab(std::string bytes, bool header_only, std::string& fault);

}  // namespace larkspen
