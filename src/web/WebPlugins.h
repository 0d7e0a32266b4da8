#pragma once

namespace pallad {

// Adds the web engine and the navigation plugins to the class table.
void registerWebPluginClasses();

}  // namespace pallad
