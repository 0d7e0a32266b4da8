#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "PLDReachability.h"
#include "core/PLDPlugin.h"

namespace pallad {

// Tells the page which kind of network connection the machine has: once on
// getConnectionInfo, then on every change of the type, to the same callback.
// Types: "none", "wifi", "ethernet", "2g", "3g", "4g", "cellular", "unknown".
class PLDConnection final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDConnection";

    PLDConnection();

    void pluginInitialize() override;
    // A new page has no use for the old page's callback.
    void onReset() override { callbackId_.reset(); }

    // Keeps the command's callback and answers it with the current type.
    void getConnectionInfo(const PLDInvokedUrlCommand& command);

    // The type the reachability describes now.
    static std::string w3cConnectionTypeFor(const PLDReachability& reachability);
    // The type a network state describes.
    static std::string w3cConnectionTypeForState(const platform::NetworkState& state);
    static bool isCellularConnection(std::string_view type);

    // Sends the type when it differs from the last one; with no
    // reachability, sends the last one again.
    void updateReachability(const PLDReachability* reachability);
    void updateConnectionType(const PLDNotification& notification);
    void onPause();
    void onResume();

    const std::string& connectionType() const { return connectionType_; }

private:
    // Answers the held callback with the type; nothing without a callback.
    void sendPluginResult();

    std::string connectionType_ = "none";
    std::shared_ptr<PLDReachability> internetReach_;
    std::optional<std::string> callbackId_;
};

}  // namespace pallad
