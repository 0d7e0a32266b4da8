#pragma once

namespace pallad {

// Makes the Google sign-in plugin known to the registry by its class name.
void registerGoogleSignInPluginClasses();

}  // namespace pallad
