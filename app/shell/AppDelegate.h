#pragma once

#include <optional>
#include <string>

#include "core/PLDAppDelegate.h"

namespace pallad {

// The application's own delegate: its root controller is a MainViewController.
class AppDelegate : public PLDAppDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const Json& options) override;

    // The configuration the controller reads: a name in the bundle or an
    // absolute path; the bundle's config.xml unless set.
    std::optional<std::string> configFile;
};

}  // namespace pallad
