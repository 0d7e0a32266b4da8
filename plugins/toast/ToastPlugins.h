#pragma once

namespace pallad {

// Makes the toast plugin known to the registry by its class name.
void registerToastPluginClasses();

}  // namespace pallad
