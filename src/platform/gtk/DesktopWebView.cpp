#include "platform/gtk/DesktopWebView.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <set>

#include "base/CBoundary.h"
#include "base/JsonParser.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopSchemeTask.h"
#include "platform/gtk/FrameGuard.h"
#include "platform/gtk/GlibHandles.h"
#include "platform/gtk/MediaRedirect.h"
#include "platform/gtk/PageLog.h"
#include "platform/gtk/WebsiteDataSession.h"

namespace pallad::platform {
namespace {

// The value as JSON; nothing for undefined and null, or (described in
// `error`) when its JSON text does not parse, as when nested too deeply.
std::optional<Json> toJson(JSCValue* value, std::string* error = nullptr) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::nullopt;
    const GCharHolder text(jsc_value_to_json(value, 0));
    if (!text) return std::nullopt;
    return parseJson(text.get(), error);
}

// A web view of its own in `session` (a private one without it), or one
// sharing the processes, storage and content manager of `related`. WebKit's
// default session is never used: it keeps every program's data in one place
// of the user's.
GtkWidget* newWebKitView(WebKitWebView* related, WebKitNetworkSession* session) {
    if (related) {
        return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                       webkit_web_view_get_user_content_manager(related), nullptr));
    }
    // The view takes references of its own.
    const GObjectRef<WebKitUserContentManager> contentManager(webkit_user_content_manager_new());
    GObjectRef<WebKitNetworkSession> privateSession;
    if (!session) session = (privateSession = newEphemeralSession()).get();
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", contentManager.get(),
                                   "network-session", session, nullptr));
}

// The autoplay policy for pages that may play the media `types` only after
// a gesture. WebKit's policies tell sound from silence, not audio from
// video: video needing a gesture holds every medium back.
WebKitAutoplayPolicy autoplayPolicyFor(MediaTypes types) {
    switch (types) {
        case MediaTypes::None: return WEBKIT_AUTOPLAY_ALLOW;
        case MediaTypes::Audio: return WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND;
        case MediaTypes::Video:
        case MediaTypes::All: break;
    }
    return WEBKIT_AUTOPLAY_DENY;
}

struct HandlerBinding {
    std::function<void(Json)>* handler;
    std::string where;  // names the handler in the log
};

// Web views by their WebKit view: scheme requests arrive at the shared web
// context and are routed to the view that made them.
std::map<WebKitWebView*, DesktopWebView*>& viewsByWebKitView() {
    static auto* views = new std::map<WebKitWebView*, DesktopWebView*>;
    return *views;
}

void registerSchemeWithContext(const std::string& scheme) {
    static auto* registered = new std::set<std::string>;
    if (!registered->insert(scheme).second) return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer) noexcept {
            // A request nobody takes, or whose handler fails, ends with an
            // error when its task goes.
            guardCallback("scheme request", [request] {
                auto task = std::make_shared<DesktopSchemeTask>(request);
                auto& views = viewsByWebKitView();
                auto it = views.find(webkit_uri_scheme_request_get_web_view(request));
                if (it != views.end()) it->second->startSchemeTask(task, webkit_uri_scheme_request_get_scheme(request));
            });
        },
        nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace

DesktopWebView::DesktopWebView(DesktopWebView* opener, Role role, WebKitNetworkSession* session)
    : DesktopViewOf<WebView>(newWebKitView(opener ? opener->webKitView() : nullptr, session)),
      contentManager_(retained(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget())))) {
    viewsByWebKitView()[webKitView()] = this;
    connectSignals();
    if (opener) {
        // Scripts, the frame guard included, and message handlers come with
        // the shared content manager.
        schemeHandlers_ = opener->schemeHandlers_;
        applySettings(opener->settings_);
        return;
    }
    installFrameGuard(*this);
    // Pages that are not the application's do not write to its log.
    if (role != Role::App) return;
    installPageLog(*this);
    // WebKitGTK plays no media of a custom scheme (MediaRedirect.h).
    mediaServer_ = serveAppMedia(*this, [this](const std::string& url) -> std::optional<std::filesystem::path> {
        auto handler = schemeHandlers_.find(url.substr(0, url.find(':')));
        return handler == schemeHandlers_.end() ? std::nullopt : handler->second->localFileFor(url);
    });
}

namespace {

template <typename Result, typename... Arguments>
constexpr bool isNoexcept(Result (*)(Arguments...) noexcept) {
    return true;
}
template <typename Result, typename... Arguments>
constexpr bool isNoexcept(Result (*)(Arguments...)) {
    return false;
}

// Connects `callback` (a capture-less lambda taking the view last) to
// `signal` of the view's widget.
template <typename Callback>
void connectToView(DesktopWebView* view, const char* signal, Callback callback) {
    static_assert(isNoexcept(+Callback{}), "GLib calls it: nothing may unwind out of it");
    g_signal_connect(view->widget(), signal, G_CALLBACK(+callback), view);
}

NavigationAction navigationActionOf(WebKitNavigationAction* action, bool newWindow) {
    static constexpr NavigationType types[] = {NavigationType::LinkActivated, NavigationType::FormSubmitted,
                                               NavigationType::BackForward,   NavigationType::Reload,
                                               NavigationType::FormResubmitted};
    const auto type = webkit_navigation_action_get_navigation_type(action);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const char* method = webkit_uri_request_get_http_method(request);
    NavigationAction result;
    result.url = uri ? uri : "";
    result.httpMethod = method ? method : "GET";
    result.targetsNewWindow = newWindow;
    result.type = type < std::size(types) ? types[type] : NavigationType::Other;
    // WebKitGTK does not tell which frame a navigation is for: every one is
    // taken as a load of the whole page.
    result.mainDocumentURL = result.url;
    return result;
}

}  // namespace

void DesktopWebView::connectSignals() {
    connectToView(this, "close", [](WebKitWebView*, DesktopWebView* self) noexcept {
        // The delegate may let this view go.
        guardCallback("web view close", [self] {
            if (self->uiDelegate_) self->uiDelegate_->webViewDidClose(*self);
        });
    });
    connectToView(this, "decide-policy",
                  [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     DesktopWebView* self) noexcept { return static_cast<gboolean>(self->decidePolicy(decision, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)); });
    connectToView(this, "create", [](WebKitWebView*, WebKitNavigationAction* action, DesktopWebView* self) noexcept {
        // Without a view WebKit opens no window.
        return guardCallback("new window", static_cast<GtkWidget*>(nullptr),
                             [self, action] { return self->createWindowFor(action); });
    });
    connectToView(this, "load-failed",
                  [](WebKitWebView*, WebKitLoadEvent, char* failingURI, GError* error,
                     DesktopWebView* self) noexcept -> gboolean {
                      if (!self->navigationDelegate_) return FALSE;  // WebKit's own error page
                      // The delegate decides what shows instead; WebKit must not
                      // load its error page over it, unless the delegate failed.
                      return guardCallback("navigation failure", FALSE, [self, error, failingURI] {
                          const bool cancelled =
                              g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                              g_error_matches(error, WEBKIT_POLICY_ERROR,
                                              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
                          self->navigationDelegate_->webViewDidFailNavigation(
                              *self, {.code = error ? error->code : 0,
                                      .description = error ? error->message : "unknown error",
                                      .url = failingURI ? failingURI : "",
                                      .cancelled = cancelled});
                          return TRUE;
                      });
                  });
    connectToView(this, "web-process-terminated",
                  [](WebKitWebView*, WebKitWebProcessTerminationReason, DesktopWebView* self) noexcept {
                      guardCallback("web process end", [self] {
                          self->stopPendingTasks();
                          if (auto* delegate = self->navigationDelegate_) {
                              delegate->webViewWebContentProcessDidTerminate(*self);
                          }
                      });
                  });
    connectToView(this, "script-dialog",
                  [](WebKitWebView*, WebKitScriptDialog* dialog, DesktopWebView* self) noexcept -> gboolean {
                      // Taken either way: a dialog whose delegate failed closes
                      // with its last reference.
                      guardCallback("script dialog", [self, dialog] { self->runScriptDialog(dialog); });
                      return TRUE;
                  });
    connectToView(this, "load-changed", [](WebKitWebView*, WebKitLoadEvent event, DesktopWebView* self) noexcept {
        guardCallback("load event", [self, event] {
            auto* delegate = self->navigationDelegate_;
            if (delegate && event == WEBKIT_LOAD_STARTED) delegate->webViewDidStartNavigation(*self);
            if (delegate && event == WEBKIT_LOAD_FINISHED) delegate->webViewDidFinishNavigation(*self);
        });
    });
}

bool DesktopWebView::decidePolicy(WebKitPolicyDecision* decision, bool newWindow) noexcept {
    if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return false;  // WebKit's default
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The first decision after loadHTMLString() is about that HTML itself.
    const bool appHTML = std::exchange(htmlLoadPending_, false) &&
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER;
    // Without a delegate every navigation goes ahead; a delegate that fails
    // refuses it.
    const auto delegateAllows = [this, action, newWindow] {
        return navigationDelegate_->webViewShouldAllowNavigation(*this, navigationActionOf(action, newWindow));
    };
    if (appHTML || !navigationDelegate_ || guardCallback("navigation policy decision", false, delegateAllows)) {
        // The autoplay policy goes with each navigation: WebKit takes a
        // view's own only when the view is made, before its settings.
        const GObjectRef<WebKitWebsitePolicies> policies(webkit_website_policies_new_with_policies(
            "autoplay", autoplayPolicyFor(settings_.mediaTypesRequiringUserAction), nullptr));
        webkit_policy_decision_use_with_policies(decision, policies.get());
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return true;
}

GtkWidget* DesktopWebView::createWindowFor(WebKitNavigationAction* action) {
    auto view = uiDelegate_ ? uiDelegate_->webViewCreateWebView(*this, navigationActionOf(action, true)) : nullptr;
    auto* desktop = dynamic_cast<DesktopWebView*>(view.get());
    // WebKit takes a reference of its own to the view it is given.
    return desktop ? desktop->widget() : nullptr;
}

std::shared_ptr<WebView> DesktopWebView::createRelatedWebView(Rect frame) {
    auto view = std::make_shared<DesktopWebView>(this);
    view->setFrame(frame);
    return view;
}

// GTK's long press: its delay is a factor (0.5 to 2) of the desktop's
// long-press time and its movement threshold is the desktop's drag
// threshold, so both are as near as GTK allows. Claiming the press in the
// capture phase keeps it from the page.
void DesktopWebView::installLongPressGesture(const LongPressGesture& gesture) {
    int longPressMilliseconds = 500;
    g_object_get(gtk_widget_get_settings(widget()), "gtk-long-press-time", &longPressMilliseconds, nullptr);
    GtkGesture* press = gtk_gesture_long_press_new();
    const double factor = gesture.minimumPressDuration * 1000 / std::max(1, longPressMilliseconds);
    gtk_gesture_long_press_set_delay_factor(GTK_GESTURE_LONG_PRESS(press), std::clamp(factor, 0.5, 2.0));
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed",
                     G_CALLBACK(+[](GtkGestureLongPress* recognizer, double, double, gpointer) noexcept {
                         gtk_gesture_set_state(GTK_GESTURE(recognizer), GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     nullptr);
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(press));  // the widget owns it
}

void DesktopWebView::startSchemeTask(const std::shared_ptr<DesktopSchemeTask>& task, const std::string& scheme) {
    auto it = schemeHandlers_.find(scheme);
    if (it == schemeHandlers_.end()) return;
    std::erase_if(pendingTasks_, [](const auto& entry) {
        auto pending = entry.first.lock();
        return !pending || pending->answered();
    });
    pendingTasks_.emplace_back(task, it->second);
    it->second->startTask(task);
}

// The page is gone with its requests: their handlers are told.
void DesktopWebView::stopPendingTasks() {
    auto pending = std::move(pendingTasks_);
    pendingTasks_.clear();
    for (auto& [weak, handler] : pending) {
        auto task = weak.lock();
        if (!task || task->answered()) continue;
        handler->stopTask(task);
        task->stop();
    }
}

DesktopWebView::~DesktopWebView() {
    stopPendingTasks();
    viewsByWebKitView().erase(webKitView());
    g_signal_handlers_disconnect_by_data(widget(), this);
    for (unsigned long id : signalIds_) g_signal_handler_disconnect(contentManager_.get(), id);
    for (const auto& [name, handler] : handlers_) {
        webkit_user_content_manager_unregister_script_message_handler(contentManager_.get(), name.c_str(), nullptr);
    }
}

void DesktopWebView::addUserScript(const std::string& source, bool allFrames) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager_.get(), script);
    webkit_user_script_unref(script);
}

void DesktopWebView::setURLSchemeHandler(const std::string& scheme, std::shared_ptr<URLSchemeHandler> handler) {
    schemeHandlers_[scheme] = std::move(handler);
    registerSchemeWithContext(scheme);
}

WebKitWebView* DesktopWebView::webKitView() const { return WEBKIT_WEB_VIEW(widget()); }

void DesktopWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    if (!completion) {
        // Nobody waits for the value: WebKit need not send it back.
        webkit_web_view_evaluate_javascript(webKitView(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return;
    }
    auto* owned = new ScriptCompletion(std::move(completion));
    webkit_web_view_evaluate_javascript(
        webKitView(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
            const std::unique_ptr<ScriptCompletion> done(static_cast<ScriptCompletion*>(data));
            guardCallback("script completion", [&] {
                GError* failure = nullptr;
                const GObjectRef<JSCValue> value(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure));
                const GErrorHolder error(failure);
                ScriptResult answer;
                if (error) {
                    answer.error = error->message;
                } else {
                    answer.value = toJson(value.get());
                }
                (*done)(std::move(answer));
            });
        },
        owned);
}

void DesktopWebView::loadRequest(const WebRequest& request) { webkit_web_view_load_uri(webKitView(), request.url.c_str()); }

void DesktopWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    htmlLoadPending_ = true;
    webkit_web_view_load_html(webKitView(), html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

std::optional<std::string> DesktopWebView::url() const {
    const char* uri = webkit_web_view_get_uri(webKitView());
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

void DesktopWebView::runScriptDialog(WebKitScriptDialog* raw) {
    // The dialog stays open until the delegate answers. The last reference
    // closes it too, should the delegate never answer.
    const std::shared_ptr<WebKitScriptDialog> dialog(webkit_script_dialog_ref(raw), webkit_script_dialog_unref);
    auto close = [dialog] { webkit_script_dialog_close(dialog.get()); };
    const std::string message = webkit_script_dialog_get_message(raw);
    switch (uiDelegate_ ? webkit_script_dialog_get_dialog_type(raw) : WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            uiDelegate_->runAlert(message, close);
            return;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            uiDelegate_->runConfirm(message, [dialog, close](bool confirmed) {
                webkit_script_dialog_confirm_set_confirmed(dialog.get(), confirmed);
                close();
            });
            return;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            uiDelegate_->runPrompt(message, webkit_script_dialog_prompt_get_default_text(raw),
                                   [dialog, close](std::optional<std::string> text) {
                                       // Without a text the prompt is cancelled: the page gets null.
                                       if (text) webkit_script_dialog_prompt_set_text(dialog.get(), text->c_str());
                                       close();
                                   });
            return;
        default:
            close();  // nobody to ask: dismissed at once
    }
}

void DesktopWebView::applySettings(const WebViewSettings& settings) {
    if (settings.scrollEnabled != settings_.scrollEnabled) lockPageScrolling(!settings.scrollEnabled);
    settings_ = settings;
    WebKitSettings* web = webkit_web_view_get_settings(webKitView());
    if (settings.customUserAgent) {
        webkit_settings_set_user_agent(web, settings.customUserAgent->c_str());
    } else {
        webkit_settings_set_user_agent_with_application_details(
            web, settings.applicationNameForUserAgent ? settings.applicationNameForUserAgent->c_str() : nullptr,
            nullptr);
    }
    const bool gestureFirst = settings.mediaTypesRequiringUserAction != MediaTypes::None;
    webkit_settings_set_media_playback_requires_user_gesture(web, gestureFirst);
    webkit_settings_set_media_playback_allows_inline(web, settings.allowsInlineMediaPlayback);
    webkit_settings_set_enable_developer_extras(web, settings.inspectable);
    webkit_settings_set_minimum_font_size(web, static_cast<guint32>(settings.minimumFontSize));
    webkit_settings_set_enable_back_forward_navigation_gestures(web, settings.allowsBackForwardNavigationGestures);
}

// A hidden overflow on the root element stops the viewport from scrolling
// under the user's hand while scripts can still scroll it. Style sheets of
// the user's level win over the page's own, even its important ones. The
// content manager holds no other style sheet, and a window the page opens
// shares it along with the opener's settings.
void DesktopWebView::lockPageScrolling(bool locked) {
    webkit_user_content_manager_remove_all_style_sheets(contentManager_.get());
    if (!locked) return;
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new("html { overflow: hidden !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(contentManager_.get(), sheet);
    webkit_user_style_sheet_unref(sheet);
}

std::optional<std::string> DesktopWebView::title() const {
    if (!url()) return std::nullopt;
    const char* title = webkit_web_view_get_title(webKitView());
    return std::string(title ? title : "");
}

void DesktopWebView::reload() { webkit_web_view_reload(webKitView()); }

void DesktopWebView::stopLoading() { webkit_web_view_stop_loading(webKitView()); }

bool DesktopWebView::canGoBack() const { return webkit_web_view_can_go_back(webKitView()); }

bool DesktopWebView::canGoForward() const { return webkit_web_view_can_go_forward(webKitView()); }

void DesktopWebView::goBack() { webkit_web_view_go_back(webKitView()); }

void DesktopWebView::goForward() { webkit_web_view_go_forward(webKitView()); }

void DesktopWebView::addScriptMessageHandler(const std::string& name, std::function<void(Json body)> handler) {
    auto& slot = handlers_[name];
    const bool isNew = !slot;
    slot = std::move(handler);
    if (!isNew) return;
    webkit_user_content_manager_register_script_message_handler(contentManager_.get(), name.c_str(), nullptr);
    const std::string signal = "script-message-received::" + name;
    signalIds_.push_back(g_signal_connect_data(contentManager_.get(), signal.c_str(),
                          G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) noexcept {
                              auto* binding = static_cast<HandlerBinding*>(data);
                              guardCallback(binding->where.c_str(), [binding, value] {
                                  std::string error;
                                  auto body = toJson(value, &error);
                                  // The handler sees null; the log says why.
                                  if (!error.empty()) log("The {} cannot be read: {}", binding->where, error);
                                  (*binding->handler)(body ? std::move(*body) : Json());
                              });
                          }),
                          new HandlerBinding{&slot, "script message " + name},
                          [](gpointer data, GClosure*) noexcept { delete static_cast<HandlerBinding*>(data); },
                          GConnectFlags{}));
}

}  // namespace pallad::platform

namespace pallad::platform {
namespace {

// Cookies being deleted one by one; the completion runs after the last.
struct CookieDeletion {
    int pending = 0;
    std::function<void()> completion;

    void finishOne() {
        if (--pending > 0) return;
        if (completion) guardCallback("website data cleared", completion);
        delete this;
    }
};

void deleteSessionCookies(WebKitCookieManager* manager, std::function<void()> completion) {
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject* source, GAsyncResult* listed, gpointer data) noexcept {
            auto* cookieManager = WEBKIT_COOKIE_MANAGER(source);
            auto* deletion = static_cast<CookieDeletion*>(data);
            GError* failure = nullptr;
            GList* cookies = webkit_cookie_manager_get_all_cookies_finish(cookieManager, listed, &failure);
            const GErrorHolder error(failure);
            if (error) guardCallback("cookie list", [&] { log("Could not list the cookies: {}", error->message); });
            for (GList* item = cookies; item; item = item->next) {
                auto* cookie = static_cast<SoupCookie*>(item->data);
                // Only cookies without an expiry end with the session.
                if (soup_cookie_get_expires(cookie)) continue;
                ++deletion->pending;
                webkit_cookie_manager_delete_cookie(
                    cookieManager, cookie, nullptr,
                    [](GObject* owner, GAsyncResult* deleted, gpointer pending) noexcept {
                        webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(owner), deleted, nullptr);
                        static_cast<CookieDeletion*>(pending)->finishOne();
                    },
                    deletion);
            }
            g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            deletion->finishOne();  // the listing's own share
        },
        new CookieDeletion{1, std::move(completion)});
}

}  // namespace

void DesktopWebView::clearWebsiteData(WebsiteDataKind kind, std::function<void()> completion) {
    WebKitNetworkSession* session = webkit_web_view_get_network_session(webKitView());
    if (kind == WebsiteDataKind::SessionCookies) {
        deleteSessionCookies(webkit_network_session_get_cookie_manager(session), std::move(completion));
        return;
    }
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(session),
        kind == WebsiteDataKind::All ? WEBKIT_WEBSITE_DATA_ALL : WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
            const std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            GError* failure = nullptr;
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &failure);
            const GErrorHolder error(failure);
            guardCallback("website data cleared", [&] {
                if (error) log("Could not clear the website data: {}", error->message);
                if (*done) (*done)();
            });
        },
        new std::function<void()>(std::move(completion)));
}

}  // namespace pallad::platform
