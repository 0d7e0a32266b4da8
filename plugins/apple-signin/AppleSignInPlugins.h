#pragma once

namespace pallad {

// Makes the Apple sign-in plugin known to the registry by its class name.
void registerAppleSignInPluginClasses();

}  // namespace pallad
