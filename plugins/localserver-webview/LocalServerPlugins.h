#pragma once

namespace pallad {

// Makes the local-server engine known to the registry by its class name, so
// that the "PalladWebViewEngine" preference can choose it.
void registerLocalServerPluginClasses();

}  // namespace pallad
