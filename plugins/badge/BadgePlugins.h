#pragma once

namespace pallad {

// Makes the badge plugin known to the registry by its class name.
void registerBadgePluginClasses();

}  // namespace pallad
