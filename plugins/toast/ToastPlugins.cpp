/*
 * Adds the toast plugin class to the shared class table when called.
 */
#include "ToastPlugins.h"

#include "Toast.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerToastPluginClasses() { PLDPluginClassTable::shared().add<Toast>(); }

}  // namespace pallad
