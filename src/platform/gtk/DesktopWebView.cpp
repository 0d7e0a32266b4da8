#include "platform/gtk/DesktopWebView.h"

#include <webkit/webkit.h>

#include <memory>
#include <set>

#include "core/JsonParser.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace pallad::platform {
namespace {

// Page console lines reach the native log through a message handler of
// their own; the page's console keeps working as before.
constexpr const char* kConsoleScript = R"JS((function () {
  var post = window.webkit.messageHandlers.palladConsole;
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      try {
        post.postMessage([level, Array.prototype.map.call(arguments, function (a) {
          if (typeof a === 'string') return a;
          try { return JSON.stringify(a); } catch (e) { return String(a); }
        }).join(' ')]);
      } catch (e) {}
      return original.apply(console, arguments);
    };
  });
})();)JS";

std::optional<Json> toJson(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::nullopt;
    char* text = jsc_value_to_json(value, 0);
    if (!text) return std::nullopt;
    auto parsed = parseJson(text);
    g_free(text);
    return parsed;
}

GtkWidget* newWebKitView() {
    WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", contentManager, nullptr));
    g_object_unref(contentManager);  // the view holds it
    return view;
}

struct HandlerBinding {
    std::function<void(Json)>* handler;
};

// Web views by their WebKit view: scheme requests arrive at the shared web
// context and are routed to the view that made them.
std::map<WebKitWebView*, DesktopWebView*>& viewsByWebKitView() {
    static auto* views = new std::map<WebKitWebView*, DesktopWebView*>;
    return *views;
}

GInputStream* streamOf(ResponseBody body) {
    auto* owner = new std::shared_ptr<const void>(std::move(body.owner));
    GBytes* bytes = g_bytes_new_with_free_func(body.data, body.size,
                                               [](gpointer data) { delete static_cast<std::shared_ptr<const void>*>(data); },
                                               owner);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

class DesktopSchemeTask final : public URLSchemeTask {
public:
    explicit DesktopSchemeTask(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), url_(webkit_uri_scheme_request_get_uri(request)) {}
    ~DesktopSchemeTask() override {
        if (!answered_) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "not answered");
            webkit_uri_scheme_request_finish_error(request_, error);
            g_error_free(error);
        }
        g_object_unref(request_);
    }
    const std::string& url() const override { return url_; }

    void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 ResponseBody body) override {
        const auto size = static_cast<gint64>(body.size);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(streamOf(std::move(body)), size);
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
        SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : headers) {
            soup_message_headers_append(fields, name.c_str(), value.c_str());
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                webkit_uri_scheme_response_set_content_type(response, value.c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(response, fields);  // takes the headers
        finish(response);
    }

    void respondPlain(const std::string& mimeType, ResponseBody body) override {
        const auto size = static_cast<gint64>(body.size);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(streamOf(std::move(body)), size);
        webkit_uri_scheme_response_set_content_type(response, mimeType.c_str());
        finish(response);
    }

private:
    void finish(WebKitURISchemeResponse* response) {
        if (answered_) {
            g_object_unref(response);
            return;
        }
        answered_ = true;
        webkit_uri_scheme_request_finish_with_response(request_, response);
        g_object_unref(response);
    }

    WebKitURISchemeRequest* request_;
    std::string url_;
    bool answered_ = false;
};

void registerSchemeWithContext(const std::string& scheme) {
    static auto* registered = new std::set<std::string>;
    if (!registered->insert(scheme).second) return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer) {
            auto task = std::make_shared<DesktopSchemeTask>(request);
            auto& views = viewsByWebKitView();
            auto it = views.find(webkit_uri_scheme_request_get_web_view(request));
            const URLSchemeHandler* handler =
                it == views.end() ? nullptr : it->second->schemeHandler(webkit_uri_scheme_request_get_scheme(request));
            if (handler) (*handler)(task);
        },
        nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace

DesktopWebView::DesktopWebView()
    : DesktopViewOf<WebView>(newWebKitView()),
      contentManager_(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget()))) {
    g_object_ref(contentManager_);
    viewsByWebKitView()[webKitView()] = this;

    addUserScript(kConsoleScript, false);
    addScriptMessageHandler("palladConsole", [](Json body) {
        if (!body.is_array() || body.size() != 2 || !body[1].is_string()) return;
        log("[page {}] {}", body[0].is_string() ? body[0].get<std::string>() : "log", body[1].get<std::string>());
    });

    // A page that closes its window ends the application, as closing the
    // window would.
    g_signal_connect(widget(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer) {
                         platform::application().terminate(0);
                     }),
                     nullptr);
    g_signal_connect(widget(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer self) -> gboolean {
                         auto* observer = static_cast<DesktopWebView*>(self)->observer_;
                         if (observer) observer->webViewDidFailNavigation(error ? error->message : "unknown error");
                         return FALSE;
                     }),
                     this);
    g_signal_connect(widget(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                         auto* observer = static_cast<DesktopWebView*>(self)->observer_;
                         if (observer) observer->webViewWebContentProcessDidTerminate();
                     }),
                     this);
    g_signal_connect(widget(), "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
                         static_cast<DesktopWebView*>(self)->runScriptDialog(dialog);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(widget(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         auto* observer = static_cast<DesktopWebView*>(self)->observer_;
                         if (!observer) return;
                         if (event == WEBKIT_LOAD_STARTED) observer->webViewDidStartNavigation();
                         if (event == WEBKIT_LOAD_FINISHED) observer->webViewDidFinishNavigation();
                     }),
                     this);
}

DesktopWebView::~DesktopWebView() {
    viewsByWebKitView().erase(webKitView());
    g_signal_handlers_disconnect_by_data(widget(), this);
    for (unsigned long id : signalIds_) g_signal_handler_disconnect(contentManager_, id);
    for (const auto& [name, handler] : handlers_) {
        webkit_user_content_manager_unregister_script_message_handler(contentManager_, name.c_str(), nullptr);
    }
    g_object_unref(contentManager_);
}

void DesktopWebView::addUserScript(const std::string& source, bool allFrames) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_, script);
    webkit_user_script_unref(script);
}

void DesktopWebView::setURLSchemeHandler(const std::string& scheme, URLSchemeHandler handler) {
    schemeHandlers_[scheme] = std::move(handler);
    registerSchemeWithContext(scheme);
}

const URLSchemeHandler* DesktopWebView::schemeHandler(const std::string& scheme) const {
    auto it = schemeHandlers_.find(scheme);
    return it == schemeHandlers_.end() ? nullptr : &it->second;
}

WebKitWebView* DesktopWebView::webKitView() const { return WEBKIT_WEB_VIEW(widget()); }

void DesktopWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    auto* owned = completion ? new ScriptCompletion(std::move(completion)) : nullptr;
    webkit_web_view_evaluate_javascript(
        webKitView(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptCompletion> done(static_cast<ScriptCompletion*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            ScriptResult answer;
            if (error) {
                answer.error = error->message;
                g_error_free(error);
            } else {
                answer.value = toJson(value);
            }
            if (value) g_object_unref(value);
            if (done) (*done)(std::move(answer));
        },
        owned);
}

void DesktopWebView::loadRequest(const WebRequest& request) { webkit_web_view_load_uri(webKitView(), request.url.c_str()); }

void DesktopWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    webkit_web_view_load_html(webKitView(), html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

std::optional<std::string> DesktopWebView::url() const {
    const char* uri = webkit_web_view_get_uri(webKitView());
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

void DesktopWebView::runScriptDialog(WebKitScriptDialog* dialog) {
    // The dialog stays open until the delegate answers; its reference keeps
    // it alive until then.
    webkit_script_dialog_ref(dialog);
    auto close = [dialog] {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    };
    const std::string message = webkit_script_dialog_get_message(dialog);
    switch (uiDelegate_ ? webkit_script_dialog_get_dialog_type(dialog) : WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            uiDelegate_->runAlert(message, close);
            return;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            uiDelegate_->runConfirm(message, [dialog, close](bool confirmed) {
                webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
                close();
            });
            return;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            uiDelegate_->runPrompt(message, webkit_script_dialog_prompt_get_default_text(dialog),
                                   [dialog, close](std::optional<std::string> text) {
                                       // Without a text the prompt is cancelled: the page gets null.
                                       if (text) webkit_script_dialog_prompt_set_text(dialog, text->c_str());
                                       close();
                                   });
            return;
        default:
            close();  // nobody to ask: dismissed at once
    }
}

void DesktopWebView::applySettings(const WebViewSettings& settings) {
    settings_ = settings;
    WebKitSettings* web = webkit_web_view_get_settings(webKitView());
    if (settings.customUserAgent) {
        webkit_settings_set_user_agent(web, settings.customUserAgent->c_str());
    } else {
        webkit_settings_set_user_agent_with_application_details(
            web, settings.applicationNameForUserAgent ? settings.applicationNameForUserAgent->c_str() : nullptr,
            nullptr);
    }
    webkit_settings_set_media_playback_requires_user_gesture(web, settings.mediaPlaybackRequiresUserAction);
    webkit_settings_set_media_playback_allows_inline(web, settings.allowsInlineMediaPlayback);
    webkit_settings_set_enable_developer_extras(web, settings.inspectable);
    webkit_settings_set_minimum_font_size(web, static_cast<guint32>(settings.minimumFontSize));
    webkit_settings_set_enable_back_forward_navigation_gestures(web, settings.allowsBackForwardNavigationGestures);
}

std::optional<std::string> DesktopWebView::title() const {
    if (!url()) return std::nullopt;
    const char* title = webkit_web_view_get_title(webKitView());
    return std::string(title ? title : "");
}

void DesktopWebView::reload() { webkit_web_view_reload(webKitView()); }

void DesktopWebView::addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) {
    auto& slot = handlers_[name];
    const bool isNew = !slot;
    slot = std::move(handler);
    if (!isNew) return;
    webkit_user_content_manager_register_script_message_handler(contentManager_, name.c_str(), nullptr);
    const std::string signal = "script-message-received::" + name;
    signalIds_.push_back(g_signal_connect_data(contentManager_, signal.c_str(),
                          G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
                              auto* binding = static_cast<HandlerBinding*>(data);
                              auto body = toJson(value);
                              (*binding->handler)(body ? std::move(*body) : Json());
                          }),
                          new HandlerBinding{&slot},
                          [](gpointer data, GClosure*) { delete static_cast<HandlerBinding*>(data); },
                          GConnectFlags{}));
}

}  // namespace pallad::platform
