/*
 * Finds where each link's characters were drawn in a PDF and returns a copy of the PDF with link
 * annotations over them. Poppler supplies the glyphs and their boxes, link_areas turns matched
 * runs into one rectangle per line, and qpdf writes those into memory, leaving the file on disk as
 * it was. Matching moves forward only, so links have to come in reading order. Failures come back
 * as the result's error text.
 */
#include "pdf_links.hpp"

// qpdf 11 warns unless told that PointerHolder is not used here.
#define POINTERHOLDER_TRANSITION 4

#include <poppler.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fcntl.h>

#include "gobject_ptr.hpp"
#include "../os_error.hpp"
#include "../posix_file.hpp"

namespace larkspen::platform {

namespace {

// One drawn character that is not blank, where it stands.
struct Glyph {
  gunichar character;
  int page;
  PopplerRectangle box;  // from the page's top left, in points
};

// One line of one link on one page, in the PDF's own coordinates (from the
// page's bottom left).
struct LinkArea {
  int page;
  double left, bottom, right, top;
  // Borrowed from the caller's PdfLink, so the links must outlive the areas.
  const std::string* uri;
};

// When `error` is set the rest is empty; otherwise `page_heights` has an entry for every page,
// with text or without, so that a glyph's `page` can index it.
struct Drawn {
  std::vector<Glyph> glyphs;
  std::vector<double> page_heights;
  std::optional<std::string> error;
};

Drawn read_glyphs(const std::string& path) {
  Drawn drawn;
  GError* error = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  // One `error` serves both calls, since the document is opened only if the path became a URI.
  GObjectPtr<PopplerDocument> document(uri ? poppler_document_new_from_file(uri.get(), nullptr, &error) : nullptr);
  if (!document) {
    drawn.error = error ? error->message : "unreadable PDF";
    g_clear_error(&error);
    return drawn;
  }
  const int pages = poppler_document_get_n_pages(document.get());
  for (int index = 0; index < pages; ++index) {
    GObjectPtr<PopplerPage> page(poppler_document_get_page(document.get(), index));
    double width = 0, height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    drawn.page_heights.push_back(height);
    GCharPtr text(poppler_page_get_text(page.get()));
    PopplerRectangle* boxes = nullptr;
    guint count = 0;
    if (!text || !poppler_page_get_text_layout(page.get(), &boxes, &count)) continue;
    guint at = 0;
    // Poppler gives one box per character, blanks included, so `at` advances for blanks too even
    // though they are not kept.
    for (const gchar* c = text.get(); *c && at < count; c = g_utf8_next_char(c), ++at) {
      const gunichar character = g_utf8_get_char(c);
      if (!g_unichar_isspace(character)) drawn.glyphs.push_back({character, index, boxes[at]});
    }
    g_free(boxes);
  }
  return drawn;
}

// Drops the same blanks as read_glyphs, so a link text that wraps matches whether the break was
// drawn as a space, a newline or nothing.
std::vector<gunichar> non_blank(const std::string& text) {
  std::vector<gunichar> characters;
  for (const gchar* c = text.c_str(); *c; c = g_utf8_next_char(c)) {
    const gunichar character = g_utf8_get_char(c);
    if (!g_unichar_isspace(character)) characters.push_back(character);
  }
  return characters;
}

// The caller makes sure that `at + needle.size()` stays within `glyphs`.
bool matches_at(const std::vector<Glyph>& glyphs, size_t at, const std::vector<gunichar>& needle) {
  for (size_t i = 0; i < needle.size(); ++i)
    if (glyphs[at + i].character != needle[i]) return false;
  return true;
}

// The occurrence from `from` on that lies nearest to where the link is
// expected; none when the text is not drawn at all.
std::optional<size_t> nearest(const std::vector<Glyph>& glyphs, const std::vector<gunichar>& needle, size_t from,
                              size_t expected) {
  std::optional<size_t> best;
  size_t best_distance = SIZE_MAX;
  for (size_t at = from; at + needle.size() <= glyphs.size(); ++at) {
    const size_t distance = at > expected ? at - expected : expected - at;
    // Beyond `expected` the distance only grows, so nothing later can win. Ties go to the earlier
    // place: with 10 expected, a match at 7 beats one at 13 but loses to one at 12.
    if (at > expected && distance >= best_distance) break;
    if (distance < best_distance && matches_at(glyphs, at, needle)) {
      best = at;
      best_distance = distance;
    }
  }
  return best;
}

// The lines a run of glyphs covers: a new area where the page changes or a
// glyph does not share the current area's height.
void add_areas(const std::vector<Glyph>& glyphs, size_t first, size_t count, const std::vector<double>& heights,
               const std::string* uri, std::vector<LinkArea>& areas) {
  std::optional<Glyph> line;
  auto flush = [&] {
    if (!line) return;
    const double height = heights[line->page];
    // Flips the vertical axis: on a page 842 points high, a box from 100 to 112 below the top
    // becomes bottom 730, top 742.
    areas.push_back({line->page, line->box.x1, height - line->box.y2, line->box.x2, height - line->box.y1, uri});
  };
  for (size_t i = first; i < first + count; ++i) {
    const Glyph& glyph = glyphs[i];
    // Boxes that merely touch vertically count as separate lines, and so does a glyph left of the
    // area's start.
    const bool same_line = line && line->page == glyph.page && glyph.box.y1 < line->box.y2 &&
                           glyph.box.y2 > line->box.y1 && glyph.box.x1 >= line->box.x1;
    if (!same_line) {
      flush();
      line = glyph;
      continue;
    }
    line->box.x1 = std::min(line->box.x1, glyph.box.x1);
    line->box.y1 = std::min(line->box.y1, glyph.box.y1);
    line->box.x2 = std::max(line->box.x2, glyph.box.x2);
    line->box.y2 = std::max(line->box.y2, glyph.box.y2);
  }
  flush();
}

std::vector<LinkArea> link_areas(const Drawn& drawn, const std::vector<PdfLink>& links) {
  std::vector<LinkArea> areas;
  size_t from = 0;
  // Bullets and numbers of lists are drawn but are not in the note's text,
  // so the drawn text runs ahead of the note's by a growing amount.
  long long drift = 0;
  for (const auto& link : links) {
    const auto needle = non_blank(link.text);
    // An empty needle would match anywhere and shift `from` and the drift with no text behind it.
    if (needle.empty()) continue;
    // Signed, because the drift can be negative; the maximum below keeps the expected place from
    // falling before `from`.
    const long long guess = static_cast<long long>(link.at) + drift;
    const size_t expected = static_cast<size_t>(std::max<long long>(guess, static_cast<long long>(from)));
    const auto found = nearest(drawn.glyphs, needle, from, expected);
    if (!found) continue;
    add_areas(drawn.glyphs, *found, needle.size(), drawn.page_heights, &link.uri, areas);
    // Searching on past this match gives two links with equal text different occurrences. A link
    // found at 43 whose `at` is 40 sets the drift to 3, so one at 100 is next expected at 103. A
    // link not found changes neither value.
    from = *found + needle.size();
    drift = static_cast<long long>(*found) - static_cast<long long>(link.at);
  }
  return areas;
}

PdfBytes read_whole(const std::string& path) {
  WholeFile file = read_regular_file(AT_FDCWD, path);
  // A failure that carries no error number is reported as EINVAL.
  if (!file.ok()) return {{}, system_failure(file.error ? file.error : EINVAL).message};
  return {std::move(file.bytes), std::nullopt};
}

// Lets qpdf's exceptions through; pdf_with_links turns them into an error result.
PdfBytes annotated(const std::string& path, const std::vector<LinkArea>& areas) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  for (const auto& area : areas) {
    // The page numbers come from Poppler, so they are checked against the pages qpdf found.
    if (area.page < 0 || static_cast<size_t>(area.page) >= pages.size()) continue;
    QPDFObjectHandle page = pages[area.page].getObjectHandle();
    QPDFObjectHandle annotations = page.getKey("/Annots");
    // Annotations already on the page are kept and added to. A new array is attached first; the
    // handle shares it with the page, so the later append shows there.
    if (!annotations.isArray()) {
      annotations = QPDFObjectHandle::newArray();
      page.replaceKey("/Annots", annotations);
    }
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
    // Set as a string object, not spliced into the parsed text below, where a parenthesis in the
    // address could end the string early.
    action.replaceKey("/URI", QPDFObjectHandle::newString(*area.uri));
    QPDFObjectHandle link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] >>");
    link.replaceKey("/Rect", QPDFObjectHandle::newArray(
                                 QPDFObjectHandle::Rectangle(area.left, area.bottom, area.right, area.top)));
    link.replaceKey("/A", action);
    annotations.appendItem(pdf.makeIndirectObject(link));
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  // The buffer exists only once write() has finished.
  auto buffer = writer.getBufferSharedPointer();
  return {std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()), std::nullopt};
}

}  // namespace

PdfBytes pdf_with_links(const std::string& path, const std::vector<PdfLink>& links) {
  if (links.empty()) return read_whole(path);
  const Drawn drawn = read_glyphs(path);
  if (drawn.error) return {{}, drawn.error};
  const auto areas = link_areas(drawn, links);
  // With nothing to add, the bytes are returned exactly as they are on disk, not rewritten by
  // qpdf.
  if (areas.empty()) return read_whole(path);
  try {
    return annotated(path, areas);
  } catch (const std::exception& error) {
    return {{}, error.what()};
  }
}

}  // namespace larkspen::platform
