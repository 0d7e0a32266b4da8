#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"

namespace pallad {

// What a launch hook is told.
struct PLDLaunchContext {
    // The options the application was launched with.
    const Json& launchOptions;
    // The configuration's preferences, keys lower-cased (empty when it cannot
    // be read; start-up reports why).
    const Json& settings;
};

using PLDLaunchHook = std::function<void(const PLDLaunchContext&)>;

// Code a plugin package runs when the application has finished launching,
// before the host's own start-up, so that its native side is ready before
// any page: a push client that must take the notification the app was
// opened with. Main thread only.
class PLDLaunchHooks {
public:
    static PLDLaunchHooks& shared();

    // Adds `hook` under `name`; a name added before keeps its first hook.
    void add(const std::string& name, PLDLaunchHook hook);
    // Runs every hook once, in the order they were added; a hook that throws
    // is logged and the others still run.
    void run(const PLDLaunchContext& context);
    bool empty() const { return hooks_.empty(); }

private:
    std::vector<std::pair<std::string, PLDLaunchHook>> hooks_;
};

}  // namespace pallad
