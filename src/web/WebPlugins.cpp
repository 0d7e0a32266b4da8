#include "web/WebPlugins.h"

#include "core/PLDPluginClassTable.h"
#include "web/PLDWebViewEngine.h"

namespace pallad {

void registerWebPluginClasses() { PLDPluginClassTable::shared().add<PLDWebViewEngine>(); }

}  // namespace pallad
