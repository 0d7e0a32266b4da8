#include "platform/gtk/RemoteInspection.h"

#include <glib.h>

#include <string>

#include "base/Log.h"

namespace pallad::platform {

void ignoreRemoteInspectorVariables() {
    std::string ignored;
    for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) {
        if (!g_getenv(name)) continue;
        ignored += (ignored.empty() ? "" : ", ") + std::string(name);
        g_unsetenv(name);
    }
    // Unset, they are not seen again: the line is written once.
    if (!ignored.empty()) log("InspectableWebview is false: ignoring {}", ignored);
}

}  // namespace pallad::platform
