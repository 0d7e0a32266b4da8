/*
 * Lets the base class load first, then makes any launch view opaque.
 */
#include "shell/MainViewController.h"

namespace pallad {

void MainViewController::viewDidLoad() {
    PLDViewController::viewDidLoad();
    if (auto launch = launchView()) launch->setAlpha(1);
}

}  // namespace pallad
