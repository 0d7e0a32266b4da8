#pragma once

namespace pallad {

// Makes the system-browser view plugin known to the registry by its class name.
void registerSystemBrowserPluginClasses();

}  // namespace pallad
