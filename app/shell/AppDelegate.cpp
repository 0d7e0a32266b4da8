#include "shell/AppDelegate.h"

#include "shell/MainViewController.h"

namespace pallad {

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const Json& options) {
    viewController = PLDViewController::create<MainViewController>();
    return PLDAppDelegate::applicationDidFinishLaunchingWithOptions(options);
}

}  // namespace pallad
