#pragma once

#include <cstdint>
#include <map>

#include "platform/Network.h"

namespace pallad::platform {

// The machine's network state on the desktop.
class DesktopNetworkMonitor final : public NetworkMonitor {
public:
    NetworkState currentState() const override { return {}; }
    std::uint64_t addObserver(Observer) override { return 0; }
    void removeObserver(std::uint64_t) override {}
};

}  // namespace pallad::platform
