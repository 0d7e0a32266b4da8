/*
 * Creates the root controller and hands it the optional configFile before the base class carries
 * on with the launch.
 */
#include "shell/AppDelegate.h"

#include "shell/MainViewController.h"

namespace pallad {

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const Json& options) {
    viewController = PLDViewController::create<MainViewController>();
    if (configFile) viewController->configFile = configFile;
    return PLDAppDelegate::applicationDidFinishLaunchingWithOptions(options);
}

}  // namespace pallad
