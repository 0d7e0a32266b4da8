#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/URL.h"
#include "platform/Application.h"
#include "base/Json.h"

namespace pallad {

class PLDViewController;

// The framework's application delegate: announces the framework, creates the
// window with the host controller, and turns platform events into
// notifications for the plugins.
class PLDAppDelegate {
public:
    static constexpr int kVersionMajor = 7;
    static constexpr int kVersionMinor = 1;
    static constexpr int kVersionPatch = 1;

    virtual ~PLDAppDelegate() = default;

    // Logs the start-up line.
    virtual bool applicationWillFinishLaunchingWithOptions(const Json& options);
    // Creates the window and the controller and runs start-up. A fatal
    // configuration error is logged and shown, ends the application with
    // status 1, and leaves nothing started.
    virtual bool applicationDidFinishLaunchingWithOptions(const Json& options);
    // Posts the two open-URL notifications; false without a URL.
    bool applicationOpenURLOptions(const std::optional<URL>& url, const Json& options);

    // The configuration the controller reads: a name in the bundle or an
    // absolute path; the bundle's config.xml unless set.
    std::optional<std::string> configFile;

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<PLDViewController> viewController;
};

// Runs the platform's application loop with `delegate`: launch (the launch
// hooks between the delegate's will- and did-finish steps), then the loop.
// Returns the exit status.
int PLDApplicationMain(std::shared_ptr<PLDAppDelegate> delegate);

}  // namespace pallad
