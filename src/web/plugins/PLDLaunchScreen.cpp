/*
 * Connects the page's "show" and "hide" actions to the view controller's launch screen. With no
 * controller at hand, the commands do nothing.
 */
#include "web/plugins/PLDLaunchScreen.h"

#include "core/PLDViewController.h"

namespace pallad {

PLDLaunchScreen::PLDLaunchScreen() : PLDPlugin(kClassName) {
    addAction("show", &PLDLaunchScreen::show);
    addAction("hide", &PLDLaunchScreen::hide);
}

void PLDLaunchScreen::show(const PLDInvokedUrlCommand&) {
    if (auto controller = viewController()) controller->showLaunchScreen(true);
}

void PLDLaunchScreen::hide(const PLDInvokedUrlCommand&) {
    if (auto controller = viewController()) controller->showLaunchScreen(false);
}

}  // namespace pallad
