#pragma once

namespace pallad {

// Makes the push plugin known to the registry by its class name and adds
// its launch hook, which starts the push client before the host.
void registerPushPluginClasses();

}  // namespace pallad
