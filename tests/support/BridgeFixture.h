#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDCommandQueue.h"
#include "core/PLDViewController.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "web/PLDWebViewEngine.h"
#include "support/TestPlugins.h"

namespace pallad::test {

// A controller on the simulated platform with the default engine over the
// simulated web view, and the test plugins mapped as "Echo"
// (TestEchoPlugin) and "logger" (PLDLogger).
class BridgeFixture : public ::testing::Test {
protected:
    BridgeFixture();
    ~BridgeFixture() override;

    // Hands a command array to the engine as the page would post it.
    void post(const Json& command);
    std::vector<std::string> scripts() const { return page().evaluatedScripts(); }
    platform::SimWebView& page() const { return dynamic_cast<platform::SimWebView&>(*engine->engineWebView()); }
    std::string lastScript() const;

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    std::shared_ptr<PLDWebViewEngine> engine = std::make_shared<PLDWebViewEngine>();

    PLDCommandQueue& queue() { return *controller->commandQueue(); }
    PLDCommandDelegateImpl& delegate() { return *controller->commandDelegate(); }
    std::shared_ptr<TestEchoPlugin> echo();
};

}  // namespace pallad::test
