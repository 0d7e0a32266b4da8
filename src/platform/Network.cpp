#include "platform/Network.h"

#include <vector>

namespace pallad::platform {

NetworkState NetworkMonitor::currentState() {
    startOnce();
    return state_;
}

std::uint64_t NetworkMonitor::addObserver(Observer observer) {
    // Started first: the state it starts with is no change to tell.
    startOnce();
    const std::uint64_t token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void NetworkMonitor::startOnce() {
    if (started_) return;
    started_ = true;
    start();
}

void NetworkMonitor::publish(NetworkState next) {
    const NetworkState previous = state_;
    state_ = next;
    if (next.flags != previous.flags || next.wired != previous.wired) notify(NetworkChange::Reachability);
    if (next.radioTechnology != previous.radioTechnology) notify(NetworkChange::RadioTechnology);
}

void NetworkMonitor::notify(NetworkChange change) {
    // An observer may remove itself (or another) while being told.
    std::vector<std::uint64_t> tokens;
    for (const auto& entry : observers_) tokens.push_back(entry.first);
    for (const std::uint64_t token : tokens) {
        const auto found = observers_.find(token);
        if (found == observers_.end()) continue;
        const Observer observer = found->second;
        observer(change);
    }
}

}  // namespace pallad::platform
