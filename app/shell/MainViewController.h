#pragma once

#include "core/PLDViewController.h"

namespace pallad {

// The application's own controller.
class MainViewController : public PLDViewController {
public:
    // Start-up, then the launch view fully shown until the first page load.
    void viewDidLoad() override;
};

}  // namespace pallad
