#include "private_scheme.hpp"

#include "scheme_response.hpp"

namespace larkspen::platform {

namespace {

void finish(WebKitURISchemeRequest* request, HttpResponse&& answer) {
  std::vector<std::string> body;
  body.push_back(std::move(answer.body));
  finish_scheme_request(request, static_cast<guint>(answer.status), answer.content_type, answer.headers,
                        std::move(body));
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
