#pragma once

#include <memory>

#include "platform/WebView.h"
#include "platform/gtk/LoopbackMediaServer.h"

namespace pallad::platform {

// WebKitGTK's media player loads only http(s) and blob URLs, so audio and
// video of the app's custom schemes would not play. This starts a
// LoopbackMediaServer that answers from the files `lookup` names, and adds
// to `webView` the script that points the pages' media elements at it.
// Nothing, with a log line, when the server cannot start; the pages then
// load their media as before.
std::unique_ptr<LoopbackMediaServer> serveAppMedia(WebView& webView, LoopbackMediaServer::FileLookup lookup);

}  // namespace pallad::platform
