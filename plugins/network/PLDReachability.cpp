/*
 * Wraps a network monitor: reads its flags on request, reduces them to a status, and passes its
 * changes to the default notification center while an observer token is held. startNotifier and
 * stopNotifier both test that token, so repeating either does nothing, and the destructor stops
 * the notifier so that the monitor keeps no callback into a destroyed object.
 */
#include "PLDReachability.h"

#include "core/PLDNotificationCenter.h"
#include "platform/Platform.h"

namespace pallad {

namespace Flag = platform::ReachabilityFlag;

std::shared_ptr<PLDReachability> PLDReachability::reachabilityForInternetConnection() {
    return reachabilityForInternetConnection(platform::network());
}

std::shared_ptr<PLDReachability> PLDReachability::reachabilityForInternetConnection(
    platform::NetworkMonitor& monitor) {
    // The private constructor rules out make_shared, and a shared_ptr must own the object because
    // postChange calls shared_from_this.
    return std::shared_ptr<PLDReachability>(new PLDReachability(monitor));
}

PLDReachability::~PLDReachability() { stopNotifier(); }

bool PLDReachability::startNotifier() {
    if (!observerToken_) {
        observerToken_ = monitor_.addObserver([this](platform::NetworkChange change) { postChange(change); });
    }
    return true;
}

void PLDReachability::stopNotifier() {
    if (!observerToken_) return;
    monitor_.removeObserver(*observerToken_);
    observerToken_.reset();
}

void PLDReachability::postChange(platform::NetworkChange change) {
    const std::string_view name = change == platform::NetworkChange::Reachability
                                      ? kNetworkReachabilityChangedNotification
                                      : PLDRadioAccessTechnologyDidChangeNotification;
    PLDNotificationCenter::defaultCenter().post(name, this, shared_from_this());
}

PLDNetworkStatus PLDReachability::currentReachabilityStatus() const {
    return networkStatusForFlags(monitor_.currentState().flags.value_or(0));
}

bool PLDReachability::connectionRequired() const {
    const auto flags = monitor_.currentState().flags;
    return flags && (*flags & Flag::ConnectionRequired);
}

PLDNetworkStatus PLDReachability::networkStatusForFlags(std::uint32_t flags) {
    if (!(flags & Flag::Reachable)) return NotReachable;
    PLDNetworkStatus status = (flags & Flag::ConnectionRequired) ? NotReachable : ReachableViaWiFi;
    // A connection made on demand or by traffic comes up by itself, unless
    // the user has to step in.
    if ((flags & (Flag::ConnectionOnDemand | Flag::ConnectionOnTraffic)) && !(flags & Flag::InterventionRequired)) {
        status = ReachableViaWiFi;
    }
    // Comes last and overrides the choice above: Reachable, ConnectionRequired and IsWWAN together
    // give ReachableViaWWAN, so callers must test ConnectionRequired themselves.
    if (flags & Flag::IsWWAN) status = ReachableViaWWAN;
    return status;
}

}  // namespace pallad
