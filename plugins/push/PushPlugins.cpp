/*
 * Enters the push plugin in two shared registries, the class table and the launch hooks, the
 * latter under its class name.
 */
#include "PushPlugins.h"

#include "OneSignalPush.h"
#include "core/PLDLaunchHooks.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerPushPluginClasses() {
    PLDPluginClassTable::shared().add<OneSignalPush>();
    PLDLaunchHooks::shared().add(OneSignalPush::kClassName, [](const PLDLaunchContext& context) {
        OneSignalPush::launch(context.launchOptions, context.settings);
    });
}

}  // namespace pallad
