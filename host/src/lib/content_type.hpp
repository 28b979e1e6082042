#pragma once

#include <string_view>

namespace larkspen {

// Media type of a served document: recognised by its leading bytes first
// (except for ".svg" paths, whose text could start with anything), then by
// the requested path's extension. Paths without a known extension are HTML,
// which is what the fallback to the start document delivers.
std::string_view content_type_for(std::string_view request_path, std::string_view body);

}  // namespace larkspen
