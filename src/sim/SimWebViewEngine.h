#pragma once

#include <memory>

#include "core/PLDPlugin.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "platform/sim/SimWebView.h"

namespace pallad {

// An engine over the simulated web view: scripts go to the SimWebView, and
// the "page" posts bridge messages with postMessage().
class SimWebViewEngine final : public PLDPlugin, public PLDWebViewEngineProtocol {
public:
    static constexpr const char* kClassName = "SimWebViewEngine";

    SimWebViewEngine();

    std::shared_ptr<platform::WebView> engineWebView() const override { return webView_; }
    void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) override;

    platform::SimWebView& simWebView() { return *webView_; }

    // The page posts `body` to the "pallad" message handler.
    void postMessage(Json body);

private:
    std::shared_ptr<platform::SimWebView> webView_;
};

}  // namespace pallad
