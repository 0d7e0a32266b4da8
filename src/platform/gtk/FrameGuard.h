#pragma once

#include "platform/WebView.h"

namespace pallad::platform {

// Keeps frames of other origins away from the page's message handlers.
//
// WebKit offers every message handler to every frame of the page and tells
// the handler nothing about the frame that posted. So the check runs in the
// page: a script that runs first in every document of every frame leaves the
// handlers to the main frame and to frames of its origin, and removes them
// from every other frame. There, the first message posted to "pallad" is
// dropped and logged as "Refused a bridge message from frame <url>"; later
// ones are dropped silently.
//
// Must be installed before any other user script, so that it runs first.
void installFrameGuard(WebView& webView);

}  // namespace pallad::platform
