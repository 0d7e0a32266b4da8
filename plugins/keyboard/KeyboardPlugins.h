#pragma once

namespace pallad {

// Makes the keyboard plugin known to the registry by its class name.
void registerKeyboardPluginClasses();

}  // namespace pallad
