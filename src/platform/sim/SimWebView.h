#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace pallad::platform {

// A scripted stand-in for the web view: it records every script evaluated in
// the "page" and answers each with what the test's page function returns.
class SimWebView final : public WebView {
public:
    using Page = std::function<ScriptResult(const std::string& script)>;

    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;

    // The page's behaviour; by default every script evaluates to undefined.
    void setPage(Page page) { page_ = std::move(page); }

    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    void clearScripts() { scripts_.clear(); }

    // Scripts that were handed to the web view off the main thread: a fault.
    int offMainThreadEvaluations() const { return offMain_; }

private:
    Page page_;
    std::vector<std::string> scripts_;
    int offMain_ = 0;
};

}  // namespace pallad::platform
