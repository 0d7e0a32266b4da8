#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace pallad::platform {

// What a script evaluated in the page came back with: its value converted to
// the JSON types (absent for undefined and null), or an error text.
struct ScriptResult {
    std::optional<Json> value;
    std::optional<std::string> error;
};

using ScriptCompletion = std::function<void(ScriptResult)>;

// The embedded web view as the engines use it.
class WebView {
public:
    virtual ~WebView() = default;

    // Evaluates `script` in the page's main frame. Main thread only; the
    // completion runs on the main thread, later.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;
};

}  // namespace pallad::platform
