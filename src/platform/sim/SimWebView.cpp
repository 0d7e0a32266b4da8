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

}  // namespace pallad::platform
