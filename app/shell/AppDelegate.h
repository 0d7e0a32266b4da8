#pragma once

#include <optional>
#include <string>

#include "core/PLDAppDelegate.h"

namespace pallad {

// The application's own delegate: its root controller is a MainViewController.
class AppDelegate : public PLDAppDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const Json& options) override;
};

}  // namespace pallad
