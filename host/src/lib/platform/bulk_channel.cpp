/*
 * Serves requests whose bodies arrive through a custom URI scheme. take checks the caller, then
 * BodyRead pulls the body in asynchronously and feeds it to a framing reader; the finished request
 * goes through dispatch to the handler, and the framed answer returns as the response. Reading and
 * responding stay on the UI thread, while the handler may answer from another one.
 */
#include "bulk_channel.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <vector>

#include "../bulk_framing.hpp"
#include "../json_text.hpp"
#include "gobject_ptr.hpp"
#include "own_page.hpp"
#include "protocol_names.hpp"
#include "scheme_response.hpp"

namespace larkspen::platform {

namespace {

// One mebibyte per read, so a large body is taken in over several turns of the main loop.
constexpr gsize kReadPiece = gsize{1} << 20;

// The body road's answers, and its refusals as the failure value's JSON;
// never cached.
void respond(WebKitURISchemeRequest* request, guint status, std::vector<std::string> pieces) {
  // Only a 200 carries framed bytes; other statuses carry the failure as JSON.
  const char* type = status == 200 ? "application/octet-stream" : "application/json";
  finish_scheme_request(request, status, type, {{"Cache-Control", "no-store"}}, std::move(pieces));
}

void refuse(WebKitURISchemeRequest* request, guint status, std::string_view code, std::string message) {
  respond(request, status, {to_json_text(Answer::error(code, std::move(message)).value)});
}

// A body that is not what the bridge script sends.
void refuse_malformed(WebKitURISchemeRequest* request, std::string message) {
  refuse(request, 400, protocol::error::invalid_args, std::move(message));
}

// One body being read, piece by piece, on the UI thread's main loop.
struct BodyRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> stream;
  FramedRequestReader reader;
  std::vector<char> buffer = std::vector<char>(kReadPiece);
  std::function<void(WebKitURISchemeRequest*, FramedRequest)> done;

  // The pending read writes into buffer and holds a bare pointer to this object, so both must live
  // until on_read runs.
  void next() {
    g_input_stream_read_async(stream.get(), buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr, on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the pending read, so each return below frees the reader, the
    // stream and the request reference.
    std::unique_ptr<BodyRead> self(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (count < 0) {
      std::string message = "invalid request: the body could not be read: " + std::string(error->message);
      g_error_free(error);
      return refuse_malformed(self->request.get(), std::move(message));
    }
    if (count > 0) {
      if (!self->reader.feed(std::string_view(self->buffer.data(), static_cast<size_t>(count))))
        return refuse_malformed(self->request.get(), self->reader.error());
      // Ownership passes to the next read; without the release the object would be freed while
      // that read still uses it.
      return self.release()->next();
    }
    // A count of zero is the end of the stream, and only then can the reader tell whether the
    // framing is complete.
    auto framed = self->reader.finish();
    if (!framed) return refuse_malformed(self->request.get(), self->reader.error());
    self->done(self->request.get(), std::move(*framed));
  }
};

}  // namespace

BulkChannel::BulkChannel(std::string origin, std::string token, UiDispatcher& ui, const RequestHandler& handler)
    : origin_(std::move(origin)), token_(std::move(token)), ui_(ui), handler_(handler) {}

// The page, the token header and a set handler are all required. The null check comes before the
// comparison, since a std::string cannot be compared with a null pointer.
bool BulkChannel::allowed(WebKitURISchemeRequest* request) const {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* token = headers ? soup_message_headers_get_one(headers, kTokenHeader) : nullptr;
  return is_own_page(webkit_uri_scheme_request_get_web_view(request), origin_) && token && token_ == token && handler_;
}

void BulkChannel::take(WebKitURISchemeRequest* request) {
  // Checked before any of the body is read, so a refused caller costs no buffer.
  if (!allowed(request))
    return refuse(request, 403, protocol::error::refused,
                  "request refused: only Larkspen's own page may call the host");
  auto* read = new BodyRead;
  read->request.reset(add_ref(request));
  read->stream.reset(webkit_uri_scheme_request_get_http_body(request));
  // Captures this, so the channel must outlive the reads it starts.
  read->done = [this](WebKitURISchemeRequest* r, FramedRequest framed) { dispatch(r, std::move(framed)); };
  if (!read->stream) read->stream.reset(g_memory_input_stream_new());  // no body: refused as malformed
  read->next();
}

void BulkChannel::dispatch(WebKitURISchemeRequest* request, FramedRequest framed) {
  // BodyRead drops its own reference once dispatch returns, so the answer needs another, released
  // after the response is sent.
  auto* held = add_ref(request);
  // The nonce is copied here because the handler call below moves the original away. Framing runs
  // on the answering thread, which leaves only the response to the UI thread.
  Reply reply([&ui = ui_, held, nonce = framed.nonce](Answer answer) {
    // Answers may come from any thread; WebKit is touched only on the UI thread.
    auto pieces = std::make_shared<std::vector<std::string>>(frame_answer(std::move(answer), nonce));
    ui.post([held, pieces] {
      respond(held, 200, std::move(*pieces));
      g_object_unref(held);
    });
  });
  handler_(PageRequest{std::move(framed.json), std::move(framed.nonce), std::move(framed.blobs)}, std::move(reply));
}

}  // namespace larkspen::platform
