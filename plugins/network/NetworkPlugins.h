#pragma once

namespace pallad {

// Makes the network plugin known to the registry by its class name.
void registerNetworkPluginClasses();

}  // namespace pallad
