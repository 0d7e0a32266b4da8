/*
 * Installs a long-press gesture on the web view if the settings ask for it, and keeps a copy in
 * lpgr_. Without a command delegate or a web view nothing is installed.
 */
#include "web/plugins/PLDGestureHandler.h"

#include "core/PLDCommandDelegate.h"
#include "core/Preferences.h"

namespace pallad {

void PLDGestureHandler::applyLongPressFix() {
    auto delegate = commandDelegate();
    auto view = webView();
    if (!delegate || !view) return;
    const Json settings = delegate->settings();
    if (!palladBoolSettingForKey(settings, "suppresseslongpressgesture", false)) return;
    platform::LongPressGesture gesture{0.45, 200};
    // This preference only shortens the press from 0.45 to 0.15. On its own it has no effect,
    // because the check above has already returned.
    if (palladBoolSettingForKey(settings, "suppresses3dtouchgesture", false)) gesture.minimumPressDuration = 0.15;
    view->installLongPressGesture(gesture);
    lpgr_ = gesture;
}

}  // namespace pallad
