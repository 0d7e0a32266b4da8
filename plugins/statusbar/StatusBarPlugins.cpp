/*
 * Adds the status-bar plugin class to the shared class table when called.
 */
#include "StatusBarPlugins.h"

#include "PLDStatusBar.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerStatusBarPluginClasses() { PLDPluginClassTable::shared().add<PLDStatusBar>(); }

}  // namespace pallad
