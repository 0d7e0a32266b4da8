/*
 * Puts the web engine and the web layer's plugins into the shared class table by type. It has to
 * run before one of these classes is looked up there.
 */
#include "web/WebPlugins.h"

#include "core/PLDPluginClassTable.h"
#include "web/PLDIntentAndNavigationFilter.h"
#include "web/PLDWebViewEngine.h"
#include "web/plugins/PLDGestureHandler.h"
#include "web/plugins/PLDHandleOpenURL.h"
#include "web/plugins/PLDLaunchScreen.h"

namespace pallad {

void registerWebPluginClasses() {
    auto& table = PLDPluginClassTable::shared();
    table.add<PLDWebViewEngine>();
    table.add<PLDIntentAndNavigationFilter>();
    table.add<PLDHandleOpenURL>();
    table.add<PLDGestureHandler>();
    table.add<PLDLaunchScreen>();
}

}  // namespace pallad
