#include "platform/sim/SimWebView.h"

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

}  // namespace pallad::platform

namespace pallad::platform {

bool SimWebView::postMessage(const std::string& name, Json body) {
    auto it = messageHandlers_.find(name);
    if (it == messageHandlers_.end()) return false;
    it->second(std::move(body));
    return true;
}

}  // namespace pallad::platform
