/*
 * Adds the system-browser view plugin class to the shared class table when called.
 */
#include "SystemBrowserPlugins.h"

#include "SafariViewController.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerSystemBrowserPluginClasses() { PLDPluginClassTable::shared().add<SafariViewController>(); }

}  // namespace pallad
