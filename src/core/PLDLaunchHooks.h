#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"

namespace pallad {

// What a launch hook is told.
struct PLDLaunchContext {
    // The options the application was launched with.
    const Json& launchOptions;
    // The configuration's preferences, keys lower-cased, and its plugin
    // classes by feature name (both empty when it cannot be read; start-up
    // reports why).
    const Json& settings;
    const std::map<std::string, std::string>& pluginClasses;
};

using PLDLaunchHook = std::function<void(const PLDLaunchContext&)>;

// Code a plugin package runs when the application has finished launching,
// before the host's own start-up, so that its native side is ready before
// any page: a push client that must take the notification the app was
// opened with. Main thread only.
class PLDLaunchHooks {
public:
    static PLDLaunchHooks& shared();

    // Adds `hook` for the plugin class `pluginClass`; a class added before
    // keeps its first hook.
    void add(const std::string& pluginClass, PLDLaunchHook hook);
    // Runs once, in the order they were added, the hooks of the classes the
    // configuration declares (an application without the plugin pays
    // nothing for it); a hook that throws is logged and the others still run.
    void run(const PLDLaunchContext& context);
    bool empty() const { return hooks_.empty(); }

private:
    std::vector<std::pair<std::string, PLDLaunchHook>> hooks_;
};

}  // namespace pallad
