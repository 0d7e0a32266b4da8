#pragma once

namespace pallad {

// Makes the file plugin known to the registry by its class name.
void registerFilePluginClasses();

}  // namespace pallad
