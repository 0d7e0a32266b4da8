/*
 * Adds the sign-in plugin's class to the shared plugin class table.
 */
#include "AppleSignInPlugins.h"

#include "SignInWithApple.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerAppleSignInPluginClasses() { PLDPluginClassTable::shared().add<SignInWithApple>(); }

}  // namespace pallad
