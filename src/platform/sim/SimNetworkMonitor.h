#pragma once

#include <cstdint>
#include <map>

#include "platform/Network.h"

namespace pallad::platform {

// A network whose state the test sets. Observers are called at once, on the
// calling thread (the test's main thread).
class SimNetworkMonitor final : public NetworkMonitor {
public:
    NetworkState currentState() const override { return state_; }
    std::uint64_t addObserver(Observer observer) override;
    void removeObserver(std::uint64_t token) override { observers_.erase(token); }

    // Changes the state and tells the observers what changed: the
    // reachability (flags or the wired link), the radio technology, or both.
    void setState(NetworkState state);
    // Tells the observers of a change without changing anything, as real
    // monitors do when they repeat themselves.
    void notify(NetworkChange change);

    std::size_t observerCount() const { return observers_.size(); }

private:
    NetworkState state_;
    std::uint64_t nextToken_ = 1;
    std::map<std::uint64_t, Observer> observers_;
};

}  // namespace pallad::platform
