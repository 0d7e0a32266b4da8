/*
 * Adds the local-server web view engine to the shared plugin class table.
 */
#include "LocalServerPlugins.h"

#include "PLDWKWebViewEngine.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerLocalServerPluginClasses() { PLDPluginClassTable::shared().add<PLDWKWebViewEngine>(); }

}  // namespace pallad
