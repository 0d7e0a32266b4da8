/*
 * Adds APPBadge to the shared plugin class table at registration.
 */
#include "BadgePlugins.h"

#include "APPBadge.h"
#include "core/PLDPluginClassTable.h"

namespace pallad {

void registerBadgePluginClasses() { PLDPluginClassTable::shared().add<APPBadge>(); }

}  // namespace pallad
