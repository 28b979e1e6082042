#pragma once

#include <string>
#include <vector>

#include "../page_printer.hpp"

namespace larkspen::platform {

// The engine draws a link's text but writes no link annotation for it.
// This finds each link's text in the PDF (by its characters, the link's
// position among them choosing between equal texts) and puts a link
// annotation over every line of it. A link whose text is not found, a
// picture's say, stays as it was drawn.
PdfBytes pdf_with_links(const std::string& path, const std::vector<PdfLink>& links);

}  // namespace larkspen::platform
