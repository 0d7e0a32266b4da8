/*
 * Adds the vibration plugin class to the shared class table when called.
 */
#include "VibrationPlugins.h"

#include "PLDVibration.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerVibrationPluginClasses() { PLDPluginClassTable::shared().add<PLDVibration>(); }

}  // namespace pallad
