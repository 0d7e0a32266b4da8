/*
 * Keeps a process-wide list of start-up callbacks, one per plugin class in the order added, and
 * calls those whose class the configuration declares. Hooks have to be added before run(), which
 * walks the list as it then stands.
 */
#include "core/PLDLaunchHooks.h"

#include <algorithm>
#include <exception>

#include "base/Log.h"

namespace pallad {

PLDLaunchHooks& PLDLaunchHooks::shared() {
    static auto* hooks = new PLDLaunchHooks();
    return *hooks;
}

void PLDLaunchHooks::add(const std::string& pluginClass, PLDLaunchHook hook) {
    if (std::any_of(hooks_.begin(), hooks_.end(), [&](const auto& added) { return added.first == pluginClass; })) return;
    hooks_.emplace_back(pluginClass, std::move(hook));
}

void PLDLaunchHooks::run(const PLDLaunchContext& context) {
    const auto declared = [&](const std::string& pluginClass) {
        // The map is keyed by feature name, so the class has to be searched for among the values.
        return std::any_of(context.pluginClasses.begin(), context.pluginClasses.end(),
                           [&](const auto& feature) { return feature.second == pluginClass; });
    };
    for (const auto& [name, hook] : hooks_) {
        if (!declared(name)) continue;
        try {
            hook(context);
        } catch (const std::exception& error) {
            log("Launch hook {} failed: {}", name, error.what());
        }
    }
}

}  // namespace pallad
