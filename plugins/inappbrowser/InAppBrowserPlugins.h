#pragma once

namespace pallad {

// Makes the in-app browser plugin known to the registry by its class name.
void registerInAppBrowserPluginClasses();

}  // namespace pallad
