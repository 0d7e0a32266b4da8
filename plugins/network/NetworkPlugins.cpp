/*
 * Adds the connection plugin's class to the shared plugin class table.
 */
#include "NetworkPlugins.h"

#include "PLDConnection.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerNetworkPluginClasses() { PLDPluginClassTable::shared().add<PLDConnection>(); }

}  // namespace pallad
