/*
 * Adds PLDCamera to the shared plugin class table at registration.
 */
#include "CameraPlugins.h"

#include "PLDCamera.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerCameraPluginClasses() { PLDPluginClassTable::shared().add<PLDCamera>(); }

}  // namespace pallad
