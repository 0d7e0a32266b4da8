#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/PLDPlugin.h"
#include "core/PLDPluginResult.h"

namespace pallad::test {

// A plugin whose actions exercise the bridge:
//   echo [value]            answers OK with the value
//   echoBytes [bytes]       answers with the bytes as an array buffer
//   multipart [a, b, ...]   answers with the arguments as a multipart list
//   stream [n]              answers n times with keepCallback, then closes
//   sleep [ms]              moves the simulated clock forward, answers nothing
//   later [value]           answers from a background thread
//   evalNow [script]        sends a script while the queue executes
//   nested []               calls executePending from inside an action
//   unencodable []          answers with a message that is not JSON
//   fail [text]             throws
// Every call is recorded with the thread it ran on.
class TestEchoPlugin final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "TestEchoPlugin";

    TestEchoPlugin();

    struct Call {
        std::string action;
        Json arguments;
        std::thread::id thread;
    };
    std::vector<Call> calls;
    int resets = 0;
    int initializedWithDelegate = 0;

    void pluginInitialize() override;
    void onReset() override { ++resets; }
    // Takes app-scheme requests whose path starts with "/plugin-owned/" and
    // answers them with "from the plugin"; takes those under "/plugin-held/"
    // and never answers them.
    std::optional<bool> overrideSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) override;
    void stopSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) override {
        stoppedTasks.push_back(task->url());
    }
    std::vector<std::string> stoppedTasks;

private:
    void record(const PLDInvokedUrlCommand& command);
    void answer(const PLDInvokedUrlCommand& command, const PLDPluginResult& result);
};

// Exists only under a module-qualified name, "TestApp.QualifiedPlugin".
class QualifiedPlugin final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "TestApp.QualifiedPlugin";
    QualifiedPlugin() : PLDPlugin(kClassName) {}
};

// Decides about navigations with `verdict` (unset: does not offer to) and
// records what it was asked about. Two classes, to have two judges.
template <int N>
class TestNavigationJudge final : public PLDPlugin {
public:
    static constexpr const char* kClassName = N == 1 ? "TestNavigationJudge1" : "TestNavigationJudge2";
    TestNavigationJudge() : PLDPlugin(kClassName) {}

    std::optional<bool> shouldOverrideLoadWithRequest(const PLDURLRequest& request,
                                                      platform::NavigationType type) override {
        if (!verdict) return std::nullopt;
        asked.emplace_back(request.url ? request.url->absoluteString() : "", static_cast<int>(type));
        return verdict;
    }
    std::optional<bool> verdict;
    std::vector<std::pair<std::string, int>> asked;
};

void registerTestPluginClasses();

}  // namespace pallad::test
