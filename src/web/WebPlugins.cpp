#include "web/WebPlugins.h"

#include "core/PLDPluginClassTable.h"
#include "web/PLDIntentAndNavigationFilter.h"
#include "web/PLDWebViewEngine.h"

namespace pallad {

void registerWebPluginClasses() {
    auto& table = PLDPluginClassTable::shared();
    table.add<PLDWebViewEngine>();
    table.add<PLDIntentAndNavigationFilter>();
}

}  // namespace pallad
