/*
 * Adds the PalladHttpPlugin class to the shared plugin class table when called.
 */
#include "HttpPlugins.h"

#include "PalladHttpPlugin.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerHttpPluginClasses() { PLDPluginClassTable::shared().add<PalladHttpPlugin>(); }

}  // namespace pallad
