#pragma once

namespace pallad {

// Makes the HTTP plugin known to the registry by its class name.
void registerHttpPluginClasses();

}  // namespace pallad
