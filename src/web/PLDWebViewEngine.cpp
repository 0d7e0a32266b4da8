#include "web/PLDWebViewEngine.h"

#include "core/PLDCommandQueue.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDViewController.h"
#include "platform/Platform.h"

namespace pallad {

PLDWebViewEngine::PLDWebViewEngine() : PLDPlugin(kClassName) {}

PLDWebViewEngine::~PLDWebViewEngine() {
    if (webView_) webView_->setNavigationObserver(nullptr);
}

bool PLDWebViewEngine::initWithFrame(platform::Rect frame) {
    webView_ = platform::views().createWebView(frame);
    if (!webView_) return false;
    webView_->setNavigationObserver(this);
    return true;
}

void PLDWebViewEngine::pluginInitialize() {
    if (!webView_) return;
    // The page's bridge: every message runs at once, on the main thread.
    webView_->addScriptMessageHandler("pallad", [weak = weak_from_this()](Json body) {
        auto self = weak.lock();
        auto controller = self ? self->viewController() : nullptr;
        if (controller) controller->commandQueue()->executeBridgeMessage(std::move(body));
    });
}

std::optional<URL> PLDWebViewEngine::url() const {
    auto text = webView_ ? webView_->url() : std::nullopt;
    return text ? URL::parse(*text) : std::nullopt;
}

void PLDWebViewEngine::loadRequest(const PLDURLRequest& request) {
    if (!webView_ || !request.url) return;
    webView_->loadRequest({request.url->absoluteString(), request.timeoutInterval});
}

void PLDWebViewEngine::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
    if (!webView_) return;
    webView_->loadHTMLString(html, baseURL ? std::optional(baseURL->absoluteString()) : std::nullopt);
}

void PLDWebViewEngine::evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) {
    if (webView_) webView_->evaluateJavaScript(script, std::move(completion));
}

bool PLDWebViewEngine::canLoadRequest(const PLDURLRequest&) const { return webView_ != nullptr; }

void PLDWebViewEngine::updateWithInfo(const Json&) {}

void PLDWebViewEngine::webViewDidStartNavigation() {
    PLDNotificationCenter::defaultCenter().post(PLDPluginResetNotification, webView_.get());
}

void PLDWebViewEngine::webViewDidFinishNavigation() {
    PLDNotificationCenter::defaultCenter().post(PLDPageDidLoadNotification, webView_.get());
}

}  // namespace pallad
