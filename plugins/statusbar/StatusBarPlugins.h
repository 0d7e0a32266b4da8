#pragma once

namespace pallad {

// Makes the status-bar plugin known to the registry by its class name.
void registerStatusBarPluginClasses();

}  // namespace pallad
