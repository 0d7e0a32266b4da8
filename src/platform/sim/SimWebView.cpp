/*
 * Plays a web view in memory, keeping a record of scripts, loads and refusals that can be read
 * back. Loads started by the app, the page, a reload or a history step meet in navigate(), which
 * may ask the delegate, then updates the URL, the history and the load list and posts the finish
 * to the main queue. Requests for custom schemes take a separate path: request() finds a handler
 * and gives it a SimSchemeTask that keeps the answer. Both delegates are plain pointers, so they
 * must be cleared before the objects behind them go away.
 */
#include "platform/sim/SimWebView.h"

#include <stdexcept>

#include "base/TextCase.h"
#include "platform/Platform.h"

namespace pallad::platform {

void SimWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    // The completion is dropped without being called, so a caller off the main thread that waits
    // for it never gets a result.
    if (!mainQueue().isMainThread()) {
        ++offMain_;
        return;
    }
    scripts_.push_back(script);
    // The page function runs inside this call and only its result waits for the queue, so whatever
    // the script changes is visible before the completion comes.
    ScriptResult result = page_ ? page_(script) : ScriptResult{};
    if (completion) {
        mainQueue().post("SimWebView.evaluateJavaScript completion",
                         [completion = std::move(completion), result = std::move(result)]() mutable {
                             completion(std::move(result));
                         });
    }
}

void SimWebView::loadRequest(const WebRequest& request) {
    navigate({request.url, std::nullopt, request.timeoutSeconds}, NavigationType::Other);
}

void SimWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    // The history keeps only the base URL, so coming back to this entry later loads that URL
    // without the HTML.
    navigate({baseURL.value_or("about:blank"), html, 0}, std::nullopt);
}

bool SimWebView::navigateFromPage(const std::string& url, NavigationType type, const std::string& method) {
    // navigate() returns nothing; a longer load list is the sign that the delegate agreed, because
    // a refused navigation returns before the append.
    const auto before = loads_.size();
    navigate({url, std::nullopt, 60}, type, method);
    return loads_.size() > before;
}

bool SimWebView::allowed(const NavigationAction& action) {
    if (!navigationDelegate_ || navigationDelegate_->webViewShouldAllowNavigation(*this, action)) return true;
    cancelled_.push_back(action.url);
    return false;
}

// A cancelled navigation leaves the page as it was and reports nothing, as
// the desktop engine does. HTML handed over by the app is not asked about.
void SimWebView::navigate(Load load, std::optional<NavigationType> type, const std::string& method, bool inHistory) {
    if (type && !allowed({.url = load.url, .type = *type, .mainDocumentURL = load.url, .httpMethod = method})) return;
    url_ = load.url;
    if (!inHistory) {
        // A new load drops the entries ahead of the current one: with a, b, c and index 0, loading
        // d leaves a, d and index 1. The empty history is skipped because resizing it to 1 would
        // insert a blank entry.
        if (!history_.empty()) history_.resize(historyIndex_ + 1);
        history_.push_back(load.url);
        historyIndex_ = history_.size() - 1;
    }
    // The URL was read above, so the move has to come after that. The delegate is told last and so
    // sees the new URL and history.
    loads_.push_back(std::move(load));
    if (navigationDelegate_) navigationDelegate_->webViewDidStartNavigation(*this);
    // The weak pointer lets the view go away before the queue gets here. It is empty if no
    // shared_ptr owns the view, and then no finish is reported. The delegate is looked up when the
    // task runs, so one set in the meantime gets the call.
    mainQueue().post("SimWebView navigation finished", [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<SimWebView>(weak.lock());
        if (self && self->navigationDelegate_) self->navigationDelegate_->webViewDidFinishNavigation(*self);
    });
}

void SimWebView::reload() {
    // The last load is copied into the parameter, so HTML and timeout are repeated and appending
    // to loads_ cannot disturb it.
    if (!loads_.empty()) navigate(loads_.back(), NavigationType::Reload);
}

void SimWebView::goBack() {
    if (!canGoBack()) return;
    --historyIndex_;
    // The last argument keeps navigate() from cutting the history: with a, b, c and index 2, going
    // back loads b and leaves c for goForward().
    navigate({history_[historyIndex_], std::nullopt, 60}, NavigationType::BackForward, "GET", true);
}

void SimWebView::goForward() {
    if (!canGoForward()) return;
    ++historyIndex_;
    navigate({history_[historyIndex_], std::nullopt, 60}, NavigationType::BackForward, "GET", true);
}

void SimWebView::clearWebsiteData(WebsiteDataKind kind, std::function<void()> completion) {
    clearedData.push_back(kind);
    // An empty completion is tested inside the wrapper, so held and posted clearings can both be
    // called without a check.
    auto done = [completion = std::move(completion)] {
        if (completion) completion();
    };
    if (holdDataClearing) heldClearings_.push_back(std::move(done));
    else mainQueue().post("SimWebView data cleared", std::move(done));
}

void SimWebView::finishDataClearing() {
    // The list is taken out first because a completion may ask for another clearing, which would
    // grow the vector during the loop. Such a clearing waits for the next call if holding is still
    // on.
    auto held = std::move(heldClearings_);
    heldClearings_.clear();
    for (auto& done : held) done();
}

void SimWebView::failNavigation(const NavigationError& error) {
    if (navigationDelegate_) navigationDelegate_->webViewDidFailNavigation(*this, error);
}

void SimWebView::terminateContentProcess() {
    // Reset before the delegate hears of it, so url() and title() already give nothing inside the
    // callback.
    url_.reset();
    if (navigationDelegate_) navigationDelegate_->webViewWebContentProcessDidTerminate(*this);
}

// Scripts, message handlers and settings are copied once, so later changes to one view do not
// reach the other; the scheme handler objects are shared. Delegates and the page function are not
// passed on.
std::shared_ptr<WebView> SimWebView::createRelatedWebView(Rect frame) {
    auto view = std::make_shared<SimWebView>();
    view->setFrame(frame);
    view->userScripts = userScripts;
    view->messageHandlers_ = messageHandlers_;
    view->schemeHandlers_ = schemeHandlers_;
    view->settings_ = settings_;
    return view;
}

std::shared_ptr<WebView> SimWebView::openWindowFromPage(const std::string& url) {
    const NavigationAction action{.url = url,
                                  .type = NavigationType::LinkActivated,
                                  .mainDocumentURL = url_.value_or(""),
                                  .targetsNewWindow = true};
    // The navigation delegate is asked before the UI delegate is tested, so a refusal is recorded
    // even when nobody could create the window.
    if (!allowed(action) || !uiDelegate_) return nullptr;
    auto view = uiDelegate_->webViewCreateWebView(*this, action);
    if (view) view->loadRequest({url, 60});
    return view;
}

void SimWebView::closeFromPage() {
    if (uiDelegate_) uiDelegate_->webViewDidClose(*this);
}

}  // namespace pallad::platform

namespace pallad::platform {

bool SimWebView::postMessage(const std::string& name, Json body) {
    auto it = messageHandlers_.find(name);
    if (it == messageHandlers_.end()) return false;
    it->second(std::move(body));
    return true;
}

}  // namespace pallad::platform

namespace pallad::platform {
namespace {

class SimSchemeTask final : public URLSchemeTask {
public:
    SimSchemeTask(std::string url, std::vector<std::pair<std::string, std::string>> headers)
        : url_(std::move(url)), headers_(std::move(headers)) {}
    const std::string& url() const override { return url_; }
    std::optional<std::string> requestHeader(std::string_view name) const override {
        return fieldNamed(headers_, name);
    }
    void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 ResponseBody body) override {
        // Recording comes first because it throws on a second answer, before the status and
        // headers of the first are overwritten.
        record(false, body);
        answer.status = status;
        answer.headers = headers;
    }
    void respondPlain(const std::string& mimeType, ResponseBody body) override {
        record(true, body);
        answer.mimeType = mimeType;
    }
    SimWebView::Answer answer;

private:
    void record(bool plain, const ResponseBody& body) {
        if (answer.answered) throw std::logic_error("a scheme task was answered twice");
        answer.answered = true;
        answer.plain = plain;
        // The bytes are copied because the body may point into memory that is released along with
        // its owner.
        answer.body.assign(reinterpret_cast<const char*>(body.data), body.size);
    }
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace

std::shared_ptr<URLSchemeHandler> SimWebView::handlerFor(const std::string& url) const {
    const auto colon = url.find(':');
    auto it = colon == std::string::npos ? schemeHandlers_.end() : schemeHandlers_.find(url.substr(0, colon));
    return it == schemeHandlers_.end() ? nullptr : it->second;
}

std::optional<SimWebView::Answer> SimWebView::request(const std::string& url, bool stopAfterStart,
                                                     std::vector<std::pair<std::string, std::string>> headers) {
    auto handler = handlerFor(url);
    if (!handler) return std::nullopt;
    auto task = std::make_shared<SimSchemeTask>(url, std::move(headers));
    handler->startTask(task);
    if (stopAfterStart) handler->stopTask(task);
    // The answer is copied as soon as the handler returns; one that answers later leaves
    // `answered` false in the copy.
    return task->answer;
}

}  // namespace pallad::platform
