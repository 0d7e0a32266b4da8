#pragma once

#include "platform/WebView.h"

namespace pallad::platform {

// Writes what the application's page says and what breaks in it to the
// native log, which in a headless run is the only place a developer sees.
//
// Console calls (log, info, warn, error, debug) become "[page <level>]
// <text>"; the page's console keeps working as before. Uncaught exceptions,
// unhandled promise rejections and scripts, modules and style sheets that
// fail to load become "[page error] <message> (<url>:<line>:<column>)". A
// failed load names the element's address at 0:0; a rejection names where
// its Error was made, or the page's address at 0:0 when the reason is no
// Error.
//
// Every line is the page's own text, so each stays one line: line breaks
// and other control characters in it are written as escapes, and the page
// cannot make a line that looks like the native side's.
//
// The scripts run at document start in the main frame only.
void installPageLog(WebView& webView);

}  // namespace pallad::platform
