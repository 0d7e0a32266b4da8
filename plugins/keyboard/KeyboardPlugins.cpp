/*
 * Adds the keyboard plugin's class to the one shared class table.
 */
#include "KeyboardPlugins.h"

#include "VorelKeyboard.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerKeyboardPluginClasses() { PLDPluginClassTable::shared().add<VorelKeyboard>(); }

}  // namespace pallad
