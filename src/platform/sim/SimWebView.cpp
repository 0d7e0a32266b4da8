#include "platform/sim/SimWebView.h"

#include <stdexcept>

#include "platform/Platform.h"

namespace pallad::platform {

void SimWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    if (!mainQueue().isMainThread()) {
        ++offMain_;
        return;
    }
    scripts_.push_back(script);
    ScriptResult result = page_ ? page_(script) : ScriptResult{};
    if (completion) {
        mainQueue().post("SimWebView.evaluateJavaScript completion",
                         [completion = std::move(completion), result = std::move(result)]() mutable {
                             completion(std::move(result));
                         });
    }
}

void SimWebView::loadRequest(const WebRequest& request) { navigate({request.url, std::nullopt, request.timeoutSeconds}); }

void SimWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    navigate({baseURL.value_or("about:blank"), html, 0});
}

void SimWebView::navigate(Load load) {
    url_ = load.url;
    loads_.push_back(std::move(load));
    if (observer_) observer_->webViewDidStartNavigation();
    mainQueue().post("SimWebView navigation finished", [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<SimWebView>(weak.lock());
        if (self && self->observer_) self->observer_->webViewDidFinishNavigation();
    });
}

void SimWebView::reload() {
    if (!loads_.empty()) navigate(loads_.back());
}

void SimWebView::failNavigation(const std::string& description) {
    if (observer_) observer_->webViewDidFailNavigation(description);
}

void SimWebView::terminateContentProcess() {
    url_.reset();
    if (observer_) observer_->webViewWebContentProcessDidTerminate();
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
    explicit SimSchemeTask(std::string url) : url_(std::move(url)) {}
    const std::string& url() const override { return url_; }
    void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 ResponseBody body) override {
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
        answer.body.assign(reinterpret_cast<const char*>(body.data), body.size);
    }
    std::string url_;
};

}  // namespace

std::optional<SimWebView::Answer> SimWebView::request(const std::string& url) {
    const auto colon = url.find(':');
    auto it = colon == std::string::npos ? schemeHandlers_.end() : schemeHandlers_.find(url.substr(0, colon));
    if (it == schemeHandlers_.end()) return std::nullopt;
    auto task = std::make_shared<SimSchemeTask>(url);
    it->second(task);
    return task->answer;
}

}  // namespace pallad::platform
