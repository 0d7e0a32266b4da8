#pragma once

namespace pallad {

// Makes the device plugin known to the registry by its class name.
void registerDevicePluginClasses();

}  // namespace pallad
