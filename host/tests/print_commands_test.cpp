/*
 * Runs print requests through PrintCommands with fakes for the dialogs, the engine and the UI
 * thread, and with real files in a temporary folder. An export goes from the save dialog to an
 * engine print in the scratch folder, then has its links added and is written to the chosen file;
 * a print from the dialog adds links to the file the dialog made. The tests play the user by
 * calling the callbacks the fakes hold, then pump the UI until the answer is in. They also check
 * what is left behind: the target, the scratch folder and whether the next print may start.
 */
#include "print_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.hpp"
#include "json_text.hpp"
#include "routed_host.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using namespace larkspen::testing;
namespace error = protocol::error;

// The engine's part: "prints" by writing a file, or fails as told; adds
// the links by appending what it was given.
class FakePrinter : public PagePrinter {
 public:
  // Only keeps the callback, so the test decides when the dialog closes and with what outcome.
  void print_with_dialog(std::function<void(DialogOutcome)> done) override {
    pending_dialog = std::move(done);
  }
  // Calls `done` before returning, in success and failure alike. A failing engine records the path
  // but leaves no file there.
  void print_to_pdf(std::string path, std::function<void(std::optional<std::string>)> done) override {
    printed_to.push_back(path);
    if (!engine_fails) write_bytes(path, "%PDF-engine");
    done(engine_fails ? std::optional<std::string>("printer gone") : std::nullopt);
  }
  // Returns new bytes and leaves the file at `path` alone, so a changed file on disk is the work
  // of PrintCommands. One link on "%PDF-engine" gives "%PDF-engine+1 links".
  PdfBytes with_links(const std::string& path, const std::vector<PdfLink>& given) override {
    links = given;
    if (links_fail) return {{}, "damaged PDF"};
    return {read_bytes(path) + "+" + std::to_string(given.size()) + " links", std::nullopt};
  }

  bool engine_fails = false;
  bool links_fail = false;
  std::vector<std::string> printed_to;
  std::vector<PdfLink> links;
  std::function<void(DialogOutcome)> pending_dialog;
};

// The order of members matters: `io` is built on `ui`, and `commands` on the dialogs, worker,
// printer and scratch path, so it comes last and is destroyed first.
struct Printing {
  TempFolder folder;
  FakeUi ui;
  FakeDialogs dialogs;
  FakePrinter printer;
  SerialWorker io{ui};
  std::string scratch = folder / "scratch";
  PrintCommands commands{dialogs, io, printer, scratch, std::make_shared<DialogFolders>("")};

  AnswerBox export_pdf(nlohmann::json args, std::optional<DialogChoice> choice) {
    AnswerBox box;
    commands.handle("print.pdf", std::move(args), box.reply());
    if (choice) dialogs.choose(std::move(*choice));
    // The reply writes into this local box by address, so the answer has to be in before the box
    // is returned.
    EXPECT_TRUE(box.wait(ui));
    return box;
  }
  bool scratch_is_empty() const {
    // A scratch folder that was never made counts as empty, as after a print that stopped early.
    return !std::filesystem::exists(scratch) || std::filesystem::is_empty(scratch);
  }
};

const nlohmann::json kExport = {
    {"defaultName", "旅のメモ.pdf"},
    {"links", {{{"uri", "https://example.com/a"}, {"text", "例"}, {"at", 12}}}},
};

DialogChoice chosen(const std::string& path) { return {DialogChoice::Kind::local_path, path}; }

TEST(PrintCommands, WritesTheEnginesPdfWithItsLinksToTheChosenFileAndLeavesNoScratch) {
  Printing p;
  // Only the folder part of `near` is used: the file itself is never made, and the dialog is
  // expected to start in the folder around it.
  const std::string near = p.folder / "旅.lkp";
  const std::string target = p.folder / "旅のメモ.pdf";
  auto args = kExport;
  args["near"] = near;
  AnswerBox box = p.export_pdf(args, chosen(target));
  ASSERT_TRUE(box.answer->success) << to_json_text(box.answer->value);
  EXPECT_EQ(to_json_text(box.answer->value), to_json_text({{"path", target}, {"success", true}}));
  EXPECT_EQ(read_bytes(target), "%PDF-engine+1 links");
  ASSERT_EQ(p.printer.links.size(), 1u);
  EXPECT_EQ(p.printer.links[0].uri, "https://example.com/a");
  EXPECT_EQ(p.printer.links[0].text, "例");
  EXPECT_EQ(p.printer.links[0].at, 12u);
  // The engine printed into the program's own folder, not beside the target.
  ASSERT_EQ(p.printer.printed_to.size(), 1u);
  EXPECT_EQ(std::filesystem::path(p.printer.printed_to[0]).parent_path(), p.scratch);
  EXPECT_TRUE(p.scratch_is_empty());

  const FileDialogRequest& asked = p.dialogs.requests.at(0);
  EXPECT_EQ(asked.kind, FileDialogRequest::Kind::save);
  EXPECT_EQ(asked.proposed_name, "旅のメモ.pdf");
  EXPECT_EQ(asked.default_extension, "pdf");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(asked.start_folder, p.folder.path().string());
}

TEST(PrintCommands, CancellingTheDialogPrintsNothing) {
  Printing p;
  AnswerBox box = p.export_pdf(kExport, DialogChoice{});
  EXPECT_EQ(to_json_text(box.answer->value), R"({"success":false})");
  EXPECT_TRUE(p.printer.printed_to.empty());
}

// Each failure is answered as one, and the file that was there stays whole.
TEST(PrintCommands, AFailureAnywhereLeavesTheOldFileAndNoScratch) {
  struct Case {
    const char* what;
    bool engine_fails, links_fail, folder_missing;
    std::string_view code;
    const char* message;
  };
  // The cases fail at successive steps. With "engine" nothing was printed; with "links" a scratch
  // file already exists and must be removed; with "folder" the finished PDF has nowhere to go,
  // since "gone" is never created, and the system's error 2 (no such file) comes back in the
  // message.
  for (const Case& c : {Case{"engine", true, false, false, error::failed, "printer gone"},
                        Case{"links", false, true, false, error::failed, "damaged PDF"},
                        Case{"folder", false, false, true, error::system, "(os error 2)"}}) {
    Printing p;
    p.printer.engine_fails = c.engine_fails;
    p.printer.links_fail = c.links_fail;
    const std::string target = c.folder_missing ? p.folder / "gone/new.pdf" : p.folder / "old.pdf";
    if (!c.folder_missing) write_bytes(target, "old PDF");
    AnswerBox box = p.export_pdf(kExport, chosen(target));
    ASSERT_FALSE(box.answer->success) << c.what;
    EXPECT_EQ(box.answer->value["code"], c.code) << c.what;
    EXPECT_NE(box.answer->value["message"].get<std::string>().find(c.message), std::string::npos)
        << c.what << ": " << box.answer->value["message"];
    if (!c.folder_missing) {
      EXPECT_EQ(read_bytes(target), "old PDF") << c.what;
    }
    EXPECT_TRUE(p.scratch_is_empty()) << c.what;
    EXPECT_EQ(box.count, 1) << c.what;
  }
}

// Both commands share one busy state: an export still waiting in its save dialog makes
// print.dialog refuse.
TEST(PrintCommands, OnePrintAtATime) {
  Printing p;
  AnswerBox first;
  p.commands.handle("print.pdf", kExport, first.reply());
  AnswerBox second;
  p.commands.handle("print.dialog", {}, second.reply());
  // The refusal comes at once, without pumping the UI.
  ASSERT_TRUE(second.answer);
  EXPECT_EQ(second.answer->value["code"], error::refused);
  EXPECT_EQ(p.dialogs.requests.size(), 1u);
  p.dialogs.choose(chosen(p.folder / "one.pdf"));
  ASSERT_TRUE(first.wait(p.ui));
  EXPECT_TRUE(first.answer->success);
  // Free again once the first is answered.
  AnswerBox third = p.export_pdf(kExport, DialogChoice{});
  // Cancelling is a successful answer whose value is {"success":false}; a refusal for a busy
  // printer would fail here.
  EXPECT_TRUE(third.answer->success);
}

TEST(PrintCommands, ADialogThatCouldNotBeShownLeavesThePrinterFree) {
  Printing p;
  AnswerBox first;
  p.commands.handle("print.pdf", kExport, first.reply());
  // Dropping the callback destroys the reply it holds unanswered. That must both answer the
  // request with channel_closed and release the printer, or the next export would be refused.
  p.dialogs.pending = nullptr;
  ASSERT_TRUE(first.answer);
  EXPECT_EQ(first.answer->value["code"], error::channel_closed);
  AnswerBox again = p.export_pdf(kExport, DialogChoice{});
  EXPECT_TRUE(again.answer->success) << to_json_text(again.answer->value);
}

TEST(PrintCommands, ThePrintDialogAnswersWhetherItPrintedOrWhyNot) {
  struct Case {
    bool printed;
    std::optional<std::string> why;
  };
  // Not printing is no failure in itself: without a reason the answer is {"printed":false}, and
  // only a reason turns it into an error.
  for (const Case& c : {Case{true, std::nullopt}, Case{false, std::nullopt}, Case{false, "no printer"}}) {
    Printing p;
    AnswerBox box;
    p.commands.handle("print.dialog", {}, box.reply());
    EXPECT_FALSE(box.answer) << "answered while the dialog shows";
    // The outcome names no output file, so there are no links to add and the answer is expected
    // without pumping the UI.
    std::exchange(p.printer.pending_dialog, nullptr)({c.printed, c.why, {}});
    ASSERT_TRUE(box.answer);
    if (c.why) {
      EXPECT_EQ(box.answer->value["code"], error::failed);
      EXPECT_EQ(box.answer->value["message"], *c.why);
    } else {
      EXPECT_EQ(to_json_text(box.answer->value), to_json_text({{"printed", c.printed}}));
    }
  }
}

TEST(PrintCommands, APdfPrintedFromTheDialogGetsItsLinksAndIsReplacedWhole) {
  for (const bool links_fail : {false, true}) {
    Printing p;
    p.printer.links_fail = links_fail;
    const std::string printed = p.folder / "output.pdf";
    write_bytes(printed, "%PDF-from-dialog");
    AnswerBox box;
    p.commands.handle("print.dialog", {{"links", kExport["links"]}}, box.reply());
    // The third value is the file the dialog printed to. Its links are added on the file worker,
    // hence the wait on the next line.
    std::exchange(p.printer.pending_dialog, nullptr)({true, std::nullopt, printed});
    ASSERT_TRUE(box.wait(p.ui));
    if (links_fail) {
      EXPECT_EQ(box.answer->value["code"], error::failed);
      // When adding links fails the fake returns empty bytes with its error; writing those would
      // destroy the user's PDF.
      EXPECT_EQ(read_bytes(printed), "%PDF-from-dialog") << "the printed file stays as it was";
    } else {
      EXPECT_EQ(to_json_text(box.answer->value), R"({"printed":true})");
      EXPECT_EQ(read_bytes(printed), "%PDF-from-dialog+1 links");
    }
  }
}

TEST(PrintCommands, RefusesArgumentsItCannotUseAndPassesOverLinksThatAreNone) {
  // No name, a name that is a number, and links that are no list. Each is refused before a dialog
  // opens.
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"defaultName", 3}},
                           nlohmann::json{{"defaultName", "a.pdf"}, {"links", "https://example.com"}}}) {
    Printing p;
    AnswerBox box;
    p.commands.handle("print.pdf", args, box.reply());
    ASSERT_TRUE(box.answer) << args;
    EXPECT_EQ(box.answer->value["code"], error::invalid_args) << args;
    EXPECT_TRUE(p.dialogs.requests.empty());
  }
  Printing p;
  // Only the first of the six entries is usable, and its `at` of 0 is a valid place. The others
  // have a number for the address, no `at`, no object at all, an empty address and a negative
  // `at`; they are dropped without failing the export.
  const nlohmann::json mixed = {
      {"defaultName", "a.pdf"},
      {"links",
       {{{"uri", "https://example.com/kept"}, {"text", "kept"}, {"at", 0}}, {{"uri", 5}, {"text", "x"}, {"at", 0}},
        {{"uri", "https://example.com/no-at"}, {"text", "x"}}, "not a link", {{"uri", ""}, {"text", "x"}, {"at", 1}},
        {{"uri", "https://example.com/negative"}, {"text", "x"}, {"at", -1}}}}};
  AnswerBox box = p.export_pdf(mixed, chosen(p.folder / "a.pdf"));
  ASSERT_TRUE(box.answer->success);
  ASSERT_EQ(p.printer.links.size(), 1u);
  EXPECT_EQ(p.printer.links[0].uri, "https://example.com/kept");
}

TEST(PrintCommands, ThePageReachesThemAsGrantedBuiltIns) {
  RoutedHost host;
  TempFolder folder;
  FakePrinter printer;
  PrintCommands printing(host.dialogs, host.io, printer, folder / "scratch");
  host.builtins.keep_printing(printing);
  AnswerBox box;
  // The request has no `links`, which must not keep the save dialog from opening.
  host.router.route(R"({"cmd":"print.pdf","args":{"defaultName":"x.pdf"}})", box.reply());
  ASSERT_EQ(host.dialogs.requests.size(), 1u);
  host.dialogs.choose(DialogChoice{});
  ASSERT_TRUE(box.wait(host.ui));
  EXPECT_EQ(to_json_text(box.answer->value), R"({"success":false})");
}

}  // namespace
}  // namespace larkspen
