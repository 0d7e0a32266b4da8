/*
 * Adds the in-app browser's plugin class to the shared class table.
 */
#include "InAppBrowserPlugins.h"

#include "PLDWKInAppBrowser.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerInAppBrowserPluginClasses() { PLDPluginClassTable::shared().add<PLDWKInAppBrowser>(); }

}  // namespace pallad
