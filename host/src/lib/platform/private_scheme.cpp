/*
 * Sends each request under the private scheme where judge_scheme_request says: refusals and
 * documents are finished here, while a bridge call is handed over whole to the bulk channel, which
 * has to finish it. The handlers kept by the context hold their own copy of the origin but only
 * references to the server function and the channel.
 */
#include "private_scheme.hpp"

#include "../scheme_rules.hpp"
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
  std::string origin;
  const SchemeServer& serve;
  BulkChannel& bulk;
};

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& handlers = *static_cast<const SchemeHandlers*>(user_data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A missing method or address is judged as an empty string, since a string must not be built
  // from null.
  auto verdict = judge_scheme_request(method ? method : "", uri ? uri : "", handlers.origin);
  switch (verdict.route) {
    case SchemeVerdict::Route::Refuse:
      return finish(request, std::move(verdict.refusal));
    case SchemeVerdict::Route::Bridge:
      return handlers.bulk.take(request);
    case SchemeVerdict::Route::Document:
      return finish(request, handlers.serve(verdict.path));
    case SchemeVerdict::Route::DocumentHead: {
      HttpResponse answer = handlers.serve(verdict.path);
      // The document is served in full first, so that the status, type and headers match those of
      // a request with a body; then only the body is dropped.
      answer.body.clear();
      return finish(request, std::move(answer));
    }
  }
}

}  // namespace

void register_private_scheme(WebKitWebContext* context, const std::string& scheme, const std::string& origin,
                             const SchemeServer& serve, BulkChannel& bulk) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, new SchemeHandlers{origin, serve, bulk},
                                         [](gpointer p) { delete static_cast<SchemeHandlers*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace larkspen::platform
