#pragma once

namespace pallad {

// Adds the built-in plugin classes to the class table.
void registerCorePluginClasses();

}  // namespace pallad
