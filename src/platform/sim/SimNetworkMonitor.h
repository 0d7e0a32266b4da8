#pragma once

#include "platform/Network.h"

namespace pallad::platform {

// A network whose state the test sets. Observers are called at once, on the
// calling thread (the test's main thread).
class SimNetworkMonitor final : public NetworkMonitor {
public:
    // Changes the state and tells the observers what changed.
    void setState(NetworkState state) { publish(state); }
    // Tells the observers of a change without changing anything, as real
    // monitors do when they repeat themselves.
    using NetworkMonitor::notify;
    using NetworkMonitor::observerCount;
};

}  // namespace pallad::platform
