#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace larkspen::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes a private-scheme request with `pieces` as one body, handed to
// WebKit as they are: megabytes are neither joined nor copied on the way.
void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
                           const HeaderList& headers, std::vector<std::string> pieces);

}  // namespace larkspen::platform
