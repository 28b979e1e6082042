#include "close_policy.hpp"

#include <nlohmann/json.hpp>

#include "json_text.hpp"

namespace larkspen {

namespace {

// The titles of the unsaved notes as a JSON array, where the page can name
// them; otherwise whether there are any. A page without either check (not
// loaded yet, or not ours) has nothing to lose.
constexpr const char* kUnsavedProbe = R"js(
  const app = window.app;
  if (app && typeof app.unsavedTitles === 'function')
    return Promise.resolve(app.unsavedTitles()).then((titles) => JSON.stringify(titles));
  if (!app || typeof app.hasUnsavedTabs !== 'function') return 'absent';
  return Promise.resolve(app.hasUnsavedTabs()).then((unsaved) => (unsaved ? 'unsaved' : 'clean'));
)js";

constexpr size_t kTitlesNamed = 5;
constexpr size_t kTitleCharacters = 20;

// What the page said: nothing unsaved, unsaved work (with the titles, where
// it named them), or nothing the policy understands (the user decides).
struct PageAnswer {
  bool unsaved = true;
  std::vector<std::string> titles;
};

std::optional<std::vector<std::string>> titles_in(const std::string& text) {
  JsonParse parsed = parse_json_text(text);
  if (!parsed.ok() || !parsed.value.is_array()) return std::nullopt;
  std::vector<std::string> titles;
  for (const auto& title : parsed.value) {
    if (!title.is_string()) return std::nullopt;
    titles.push_back(title.get<std::string>());
  }
  return titles;
}

PageAnswer read_answer(const std::optional<std::string>& answer) {
  if (answer == "absent" || answer == "clean") return {false, {}};
  if (!answer) return {};
  if (auto titles = titles_in(*answer)) return {!titles->empty(), std::move(*titles)};
  return {};
}

// A title cut to a few words, by characters (the page's titles are UTF-8).
std::string short_title(const std::string& title) {
  if (title.empty()) return "無題";
  size_t characters = 0;
  for (size_t i = 0; i < title.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(title[i]) & 0xC0) != 0x80;
    if (starts_character && characters++ == kTitleCharacters) return title.substr(0, i) + "…";
  }
  return title;
}

}  // namespace

std::string ClosePolicy::unsaved_detail(const std::vector<std::string>& titles) {
  if (titles.empty()) return {};
  std::string detail = "保存されていないメモが " + std::to_string(titles.size()) + " 件あります: ";
  for (size_t i = 0; i < titles.size() && i < kTitlesNamed; ++i) detail += "「" + short_title(titles[i]) + "」";
  if (titles.size() > kTitlesNamed) detail += "ほか " + std::to_string(titles.size() - kTitlesNamed) + " 件";
  return detail;
}

ClosePolicy::ClosePolicy(PageScripts& page, DialogService& dialogs, std::string title)
    : page_(page), dialogs_(dialogs), title_(std::move(title)) {}

void ClosePolicy::close_requested(std::function<void(bool)> decide) {
  if (!page_started_) return decide(true);
  if (deciding_) return;
  deciding_ = true;
  auto finish = [this, decide = std::move(decide)](bool close) {
    deciding_ = false;
    decide(close);
  };
  page_.call_page_function(kUnsavedProbe, kPageTimeout, [this, finish](std::optional<std::string> answer) mutable {
    // Unsaved work, or a page that cannot tell: the user decides.
    PageAnswer page = read_answer(answer);
    if (!page.unsaved) return finish(true);
    ask_user(unsaved_detail(page.titles), std::move(finish));
  });
}

void ClosePolicy::ask_user(std::string detail, std::function<void(bool)> decide) {
  dialogs_.ask(title_, kQuestion, std::move(detail), DialogService::Buttons::ok_cancel, false, std::move(decide));
}

}  // namespace larkspen
