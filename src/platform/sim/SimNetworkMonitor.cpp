/*
 * Keeps a network state and a set of observers keyed by token. setState() compares old and new
 * state and calls notify() once for each kind of change, synchronously.
 */
#include "platform/sim/SimNetworkMonitor.h"

#include <vector>

namespace pallad::platform {

std::uint64_t SimNetworkMonitor::addObserver(Observer observer) {
    const std::uint64_t token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void SimNetworkMonitor::setState(NetworkState state) {
    const bool reachabilityChanged = state.flags != state_.flags || state.wired != state_.wired;
    const bool radioChanged = state.radioTechnology != state_.radioTechnology;
    // Stored before notifying, so observers find the new state. If both kinds changed,
    // reachability is told first.
    state_ = state;
    if (reachabilityChanged) notify(NetworkChange::Reachability);
    if (radioChanged) notify(NetworkChange::RadioTechnology);
}

void SimNetworkMonitor::notify(NetworkChange change) {
    // An observer may remove itself (or another) while being told.
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : observers_) tokens.push_back(entry.first);
    for (std::uint64_t token : tokens) {
        auto found = observers_.find(token);
        if (found == observers_.end()) continue;
        // The copy keeps the function alive if the observer removes its own entry.
        Observer observer = found->second;
        observer(change);
    }
}

}  // namespace pallad::platform
