#include "private_scheme.hpp"

#include <libsoup/soup.h>

#include "gobject_ptr.hpp"

namespace larkspen::platform {

namespace {

void finish(WebKitURISchemeRequest* request, HttpResponse&& answer) {
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct SchemeHandlers {
  const SchemeServer& serve;
  BulkChannel& bulk;
};

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& handlers = *static_cast<const SchemeHandlers*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(path, BulkChannel::kPath) == 0) return handlers.bulk.take(request);
  finish(request, handlers.serve(path ? path : "/"));
}

}  // namespace

void register_private_scheme(WebKitWebContext* context, const std::string& scheme, const SchemeServer& serve,
                             BulkChannel& bulk) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, new SchemeHandlers{serve, bulk},
                                         [](gpointer p) { delete static_cast<SchemeHandlers*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace larkspen::platform
