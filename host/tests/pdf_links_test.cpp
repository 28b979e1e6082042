/*
 * Draws small PDFs with cairo, passes them through platform::pdf_with_links and opens the result
 * with poppler, so that links are checked where a reader would find them. draw_pdf puts known
 * lines at known heights, and links_in turns the finished bytes back into pages, addresses and
 * areas to compare with what was asked for. The tests cover links that find their text, links that
 * don't, and input that can't be read as a PDF.
 */
#include "platform/pdf_links.hpp"

#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "temp_folder.hpp"

namespace larkspen {
namespace {

using platform::GCharPtr;
using platform::GObjectPtr;
using namespace larkspen::testing;

// A PDF of pages of lines, each line drawn at the left margin.
void draw_pdf(const std::string& path, const std::vector<std::vector<std::string>>& pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  for (const auto& lines : pages) {
    double y = 60;
    for (const auto& line : lines) {
      cairo_move_to(cr, 50, y);
      cairo_show_text(cr, line.c_str());
      y += 30;
    }
    // Ends the page, so the next list of lines starts on a fresh one; without it they would be
    // drawn over these.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Dropping the last reference finishes the PDF on disk. Until then the file may be incomplete,
  // so this must come before a test reads `path`.
  cairo_surface_destroy(surface);
}

struct Found {
  int page;
  std::string uri;
  PopplerRectangle area;  // from the page's bottom left
};

// Every link a reader finds in `bytes`.
std::vector<Found> links_in(const std::string& bytes) {
  std::vector<Found> found;
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GObjectPtr<PopplerDocument> document(poppler_document_new_from_bytes(data, nullptr, nullptr));
  g_bytes_unref(data);
  // Bytes poppler can't open give an empty list, which fails the caller's count instead of
  // crashing here.
  if (!document) return found;
  for (int i = 0; i < poppler_document_get_n_pages(document.get()); ++i) {
    GObjectPtr<PopplerPage> page(poppler_document_get_page(document.get(), i));
    GList* mapping = poppler_page_get_link_mapping(page.get());
    for (GList* item = mapping; item; item = item->next) {
      auto* link = static_cast<PopplerLinkMapping*>(item->data);
      // The address is copied into a std::string because the mapping that owns it is freed below.
      if (link->action->type == POPPLER_ACTION_URI) found.push_back({i, link->action->uri.uri, link->area});
    }
    poppler_page_free_link_mapping(mapping);
  }
  return found;
}

TEST(PdfLinks, PutsALinkOverTheTextAtItsPlaceAndOneOverEachLineItRunsOver) {
  TempFolder folder;
  const std::string path = folder / "drawn.pdf";
  // "here" twice on the first line: the link is the second. Then a link
  // that runs over two lines, and one on the second page.
  draw_pdf(path, {{"here and here again", "a link that runs", "over two lines"}, {"page two link"}});
  // On the first line "here" starts at characters 0 and 9, so an `at` of 7 lies nearer the second.
  // "runs over" exists only across a line end, and "link" stands on both pages, with the second
  // page's expected. The absent text must not upset the link listed after it.
  const std::vector<PdfLink> links = {
      {"https://example.com/second", "here", 7},
      {"https://example.com/two-lines", "runs over", 19},
      {"https://example.com/absent", "not drawn anywhere", 30},
      {"mailto:someone@example.com", "link", 32},
  };
  const PdfBytes pdf = platform::pdf_with_links(path, links);
  ASSERT_FALSE(pdf.error) << *pdf.error;
  const auto found = links_in(pdf.bytes);
  auto with_uri = [&](const std::string& uri) {
    std::vector<Found> areas;
    for (const auto& link : found)
      if (link.uri == uri) areas.push_back(link);
    return areas;
  };
  // One for "here", two for the text over two lines, none for the absent one and one for the mail
  // link.
  EXPECT_EQ(found.size(), 4u);

  const auto second = with_uri("https://example.com/second");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].page, 0);
  // To the right of the first "here", which starts at the margin, on the first line.
  EXPECT_GT(second[0].area.x1, 80);
  // Cairo counts down from the top and poppler up from the bottom, so a baseline drawn at 60 on a
  // page 842 high is expected near 782.
  EXPECT_NEAR(second[0].area.y1, 842 - 60, 20);

  const auto two_lines = with_uri("https://example.com/two-lines");
  ASSERT_EQ(two_lines.size(), 2u);
  EXPECT_NE(two_lines[0].area.y1, two_lines[1].area.y1);

  EXPECT_TRUE(with_uri("https://example.com/absent").empty());
  const auto mail = with_uri("mailto:someone@example.com");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].page, 1);
}

TEST(PdfLinks, WithoutLinksTheEnginesFileIsTakenAsItIs) {
  TempFolder folder;
  const std::string path = folder / "plain.pdf";
  draw_pdf(path, {{"nothing to follow"}});
  // An empty list and a list whose only text isn't on the page must both give back the file byte
  // for byte.
  for (const auto& links : {std::vector<PdfLink>{}, std::vector<PdfLink>{{"https://example.com", "absent", 0}}}) {
    const PdfBytes pdf = platform::pdf_with_links(path, links);
    ASSERT_FALSE(pdf.error);
    EXPECT_EQ(pdf.bytes, read_bytes(path));
  }
}

TEST(PdfLinks, AFileThatIsNoPdfIsAFailure) {
  TempFolder folder;
  const std::string path = folder / "broken.pdf";
  write_bytes(path, "%PDF-1.4 and then nothing");
  const PdfBytes pdf = platform::pdf_with_links(path, {{"https://example.com", "x", 0}});
  EXPECT_TRUE(pdf.error);
  EXPECT_TRUE(pdf.bytes.empty());
}

}  // namespace
}  // namespace larkspen
