#pragma once

namespace pallad {

// Makes the camera plugin known to the registry by its class name.
void registerCameraPluginClasses();

}  // namespace pallad
