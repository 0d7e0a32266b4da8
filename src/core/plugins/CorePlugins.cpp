/*
 * Adds the logger plugin's class to the shared plugin class table.
 */
#include "core/plugins/CorePlugins.h"

#include "core/PLDPluginClassTable.h"
#include "core/plugins/PLDLogger.h"

namespace pallad {

void registerCorePluginClasses() { PLDPluginClassTable::shared().add<PLDLogger>(); }

}  // namespace pallad
