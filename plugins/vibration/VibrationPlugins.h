#pragma once

namespace pallad {

// Makes the vibration plugin known to the registry by its class name.
void registerVibrationPluginClasses();

}  // namespace pallad
