/*
 * Backs the engine plugin with a simulated web view: scripts go down to it, while page messages go
 * straight to the controller's command queue.
 */
#include "sim/SimWebViewEngine.h"

#include "core/PLDCommandQueue.h"
#include "core/PLDViewController.h"

namespace pallad {

SimWebViewEngine::SimWebViewEngine()
    : PLDPlugin(kClassName), webView_(std::make_shared<platform::SimWebView>()) {}

void SimWebViewEngine::evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) {
    webView_->evaluateJavaScript(script, std::move(completion));
}

void SimWebViewEngine::postMessage(Json body) {
    // Without a controller the message is dropped.
    if (auto controller = viewController()) controller->commandQueue()->executeBridgeMessage(std::move(body));
}

}  // namespace pallad
