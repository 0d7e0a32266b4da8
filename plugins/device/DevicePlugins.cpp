/*
 * Adds PLDDevice to the shared plugin class table when called.
 */
#include "DevicePlugins.h"

#include "PLDDevice.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerDevicePluginClasses() { PLDPluginClassTable::shared().add<PLDDevice>(); }

}  // namespace pallad
