#pragma once

namespace pallad::platform {

// WebKit offers every page of the process to remote debuggers when one of
// WEBKIT_INSPECTOR_SERVER and WEBKIT_INSPECTOR_HTTP_SERVER is set as its
// first web context starts. Unsets both, so that neither this process nor
// its web processes open an inspector, and logs the ones that were set.
// Takes effect only before the process's first web view.
void ignoreRemoteInspectorVariables();

}  // namespace pallad::platform
