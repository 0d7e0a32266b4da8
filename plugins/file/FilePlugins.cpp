/*
 * Adds PLDFile to the shared plugin class table when called.
 */
#include "FilePlugins.h"

#include "PLDFile.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerFilePluginClasses() { PLDPluginClassTable::shared().add<PLDFile>(); }

}  // namespace pallad
