#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/PLDInvokedUrlCommand.h"
#include "platform/sim/SimPlatform.h"
#include "support/RecordingCommandDelegate.h"

namespace pallad::test {

// One plugin on the simulated platform, answering into a recording
// delegate: call() invokes an action as the queue would and runs the loop
// (and the background pool) to idle.
template <typename Plugin>
class PluginHarness {
public:
    explicit PluginHarness(platform::SimPlatform& sim) : sim_(sim) {
        plugin->setCommandDelegate(delegate);
        plugin->pluginInitialize();
    }
    ~PluginHarness() { sim_.runUntilIdle(); }

    // Every result the command received, in order.
    std::vector<PLDPluginResult> call(const std::string& action, Json arguments = Json::array()) {
        const std::string callbackId = plugin->className() + std::to_string(++calls_);
        auto command = PLDInvokedUrlCommand::withArguments(std::move(arguments), callbackId, plugin->className(), action);
        plugin->invokeAction(action, *command);
        sim_.runUntilIdle();
        return delegate->resultsFor(callbackId);
    }

    std::shared_ptr<RecordingCommandDelegate> delegate = std::make_shared<RecordingCommandDelegate>();
    std::shared_ptr<Plugin> plugin = std::make_shared<Plugin>();

private:
    platform::SimPlatform& sim_;
    int calls_ = 0;
};

}  // namespace pallad::test
