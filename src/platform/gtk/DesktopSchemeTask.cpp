#include "platform/gtk/DesktopSchemeTask.h"

#include <webkit/webkit.h>

#include "base/TextCase.h"
#include "platform/Platform.h"

namespace pallad::platform {
namespace {

using BodyOwner = std::shared_ptr<const void>;

// A response reading `body` from memory; the body's owner lives as long as
// the engine reads it.
GObjectRef<WebKitURISchemeResponse> responseOf(ResponseBody body) {
    const auto size = static_cast<gint64>(body.size);
    GBytes* bytes = g_bytes_new_with_free_func(
        body.data, body.size, [](gpointer owner) noexcept { delete static_cast<BodyOwner*>(owner); },
        new BodyOwner(std::move(body.owner)));
    const GObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);  // the stream holds it
    // The response takes a reference of its own.
    return GObjectRef<WebKitURISchemeResponse>(webkit_uri_scheme_response_new(stream.get(), size));
}

// Lets go of a request; one that went unanswered ends with an error.
void release(GObjectRef<WebKitURISchemeRequest> request, bool answered) {
    if (answered) return;
    const GErrorHolder error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "not answered"));
    webkit_uri_scheme_request_finish_error(request.get(), error.get());
}

}  // namespace

DesktopSchemeTask::DesktopSchemeTask(WebKitURISchemeRequest* request)
    : request_(retained(request)), url_(webkit_uri_scheme_request_get_uri(request)) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return;
    SoupMessageHeadersIter fields;
    soup_message_headers_iter_init(&fields, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&fields, &name, &value)) requestHeaders_.emplace_back(name, value);
}

std::optional<std::string> DesktopSchemeTask::requestHeader(std::string_view name) const {
    return fieldNamed(requestHeaders_, name);
}

DesktopSchemeTask::~DesktopSchemeTask() {
    if (mainQueue().isMainThread()) {
        release(std::move(request_), answered_);
        return;
    }
    // The last owner was a worker. A function must be copyable, so the
    // reference travels bare and is owned again on the main thread.
    mainQueue().post("release scheme request", [request = request_.release(), answered = answered_] {
        release(GObjectRef<WebKitURISchemeRequest>(request), answered);
    });
}

void DesktopSchemeTask::respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                                ResponseBody body) {
    finish({status, headers, {}, std::move(body)});
}

void DesktopSchemeTask::respondPlain(const std::string& mimeType, ResponseBody body) {
    finish({std::nullopt, {}, mimeType, std::move(body)});
}

void DesktopSchemeTask::finish(Answer answer) {
    if (!mainQueue().isMainThread()) {
        mainQueue().post("answer scheme request", [self = shared_from_this(), answer = std::move(answer)]() mutable {
            self->finish(std::move(answer));
        });
        return;
    }
    if (answered_) return;
    answered_ = true;
    const auto response = responseOf(std::move(answer.body));
    if (answer.status) {
        webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(*answer.status), nullptr);
        SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : answer.headers) {
            soup_message_headers_append(fields, name.c_str(), value.c_str());
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(response.get(), fields);  // takes the headers
    } else {
        webkit_uri_scheme_response_set_content_type(response.get(), answer.mimeType.c_str());
    }
    webkit_uri_scheme_request_finish_with_response(request_.get(), response.get());
}

}  // namespace pallad::platform
