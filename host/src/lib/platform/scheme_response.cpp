/*
 * Chains the pieces into one memory stream and answers the request with it, along with the status,
 * type, headers and the summed length. The stream and the response hold what they need by
 * reference, so the local references can go as soon as each has been passed on.
 */
#include "scheme_response.hpp"

#include <libsoup/soup.h>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
                           const HeaderList& headers, std::vector<std::string> pieces) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new());
  gint64 length = 0;
  for (auto& piece : pieces) {
    // The size is read before the move below, which may leave the piece empty.
    length += static_cast<gint64>(piece.size());
    GBytes* bytes = bytes_of_string(std::move(piece));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes);
    g_bytes_unref(bytes);
  }
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps a repeated name as separate headers, where replacing would leave only the
  // last.
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace larkspen::platform
