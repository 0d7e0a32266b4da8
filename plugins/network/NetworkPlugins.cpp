#include "NetworkPlugins.h"

namespace pallad {

void registerNetworkPluginClasses() {}

}  // namespace pallad
