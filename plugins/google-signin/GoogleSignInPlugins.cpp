/*
 * Adds the GooglePlus class to the shared plugin class table when called.
 */
#include "GoogleSignInPlugins.h"

#include "GooglePlus.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerGoogleSignInPluginClasses() { PLDPluginClassTable::shared().add<GooglePlus>(); }

}  // namespace pallad
