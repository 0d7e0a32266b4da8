#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/PLDViewController.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "shell/AppDelegate.h"
#include "support/TempBundle.h"

namespace pallad::test {

// An application started end to end on the simulated platform from a bundle
// written by the test, with a data home of its own.
class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // A bundle whose config.xml holds `config` inside <widget>, whose
    // Info.plist holds `info` inside its dictionary, plus `files`
    // (www/index.html unless given otherwise).
    void makeBundle(const std::string& config, const std::string& info = "",
                    std::map<std::string, std::string> files = {{"www/index.html", "<html></html>"}});

    // Launches the application and runs the loop to idle; the exit status.
    int launch(std::shared_ptr<PLDAppDelegate> delegate = std::make_shared<AppDelegate>());

    PLDViewController& controller() { return *app->viewController; }
    platform::SimWebView& page();
    platform::SimViewNode& node(const std::shared_ptr<platform::View>& view) { return platform::SimViewNode::of(*view); }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    TempDir dataHome;
    std::unique_ptr<TempBundle> bundle;
    std::shared_ptr<PLDAppDelegate> app;
};

}  // namespace pallad::test
