#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace larkspen {

// A link of the printed note: its address, its text, and how many
// non-blank characters of the printed text come before it. The position
// tells two links of the same text apart.
struct PdfLink {
  std::string uri;
  std::string text;
  size_t at = 0;
};

// The finished PDF's bytes, or why there are none.
struct PdfBytes {
  std::string bytes;
  std::optional<std::string> error;
};

// The engine's printing of the page as it stands.
class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // What came of the print dialog: whether anything was printed, why not
  // when printing failed, and the PDF file written when the user chose to
  // print to one (empty otherwise).
  struct DialogOutcome {
    bool printed = false;
    std::optional<std::string> error;
    std::string pdf_file;
  };
  // The desktop's print dialog, where "Print to File" also makes a PDF.
  // `done` runs on the UI thread once printing has ended or the dialog was
  // cancelled.
  virtual void print_with_dialog(std::function<void(DialogOutcome)> done) = 0;
  // Prints without a dialog into the PDF file `path`; `done` runs on the UI
  // thread with the failure, if any.
  virtual void print_to_pdf(std::string path, std::function<void(std::optional<std::string> error)> done) = 0;
  // Runs on the file worker: the engine's PDF at `path` with `links` made
  // live. The engine writes none of its own.
  virtual PdfBytes with_links(const std::string& path, const std::vector<PdfLink>& links) = 0;
};

}  // namespace larkspen
