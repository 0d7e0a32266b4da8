#include "core/PLDLaunchHooks.h"

#include <algorithm>
#include <exception>

#include "base/Log.h"

namespace pallad {

PLDLaunchHooks& PLDLaunchHooks::shared() {
    static auto* hooks = new PLDLaunchHooks();
    return *hooks;
}

void PLDLaunchHooks::add(const std::string& name, PLDLaunchHook hook) {
    if (std::any_of(hooks_.begin(), hooks_.end(), [&](const auto& added) { return added.first == name; })) return;
    hooks_.emplace_back(name, std::move(hook));
}

void PLDLaunchHooks::run(const PLDLaunchContext& context) {
    for (const auto& [name, hook] : hooks_) {
        try {
            hook(context);
        } catch (const std::exception& error) {
            log("Launch hook {} failed: {}", name, error.what());
        }
    }
}

}  // namespace pallad
