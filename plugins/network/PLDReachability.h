#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Network.h"

namespace pallad {

// Posted with the changed PLDReachability (a shared_ptr) as its object.
inline constexpr std::string_view kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";
// Posted the same way when only the radio technology of the cellular link
// changed, so that observers can re-evaluate it too.
inline constexpr std::string_view PLDRadioAccessTechnologyDidChangeNotification =
    "PLDRadioAccessTechnologyDidChangeNotification";

// How the internet is reached.
enum PLDNetworkStatus : int {
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

// The machine's reachability of the internet, read from a network monitor,
// posting a notification on each change while its notifier runs. Used on
// the main thread.
class PLDReachability final : public std::enable_shared_from_this<PLDReachability> {
public:
    // The reachability of the internet on the installed platform.
    static std::shared_ptr<PLDReachability> reachabilityForInternetConnection();
    // The same on `monitor`, which must outlive it.
    static std::shared_ptr<PLDReachability> reachabilityForInternetConnection(platform::NetworkMonitor& monitor);

    ~PLDReachability();

    PLDReachability(const PLDReachability&) = delete;
    PLDReachability& operator=(const PLDReachability&) = delete;

    // Starts posting change notifications; true once they are on (also when
    // they were already).
    bool startNotifier();
    void stopNotifier();

    // Not reachable when the flags cannot be read.
    PLDNetworkStatus currentReachabilityStatus() const;
    // False when the flags cannot be read.
    bool connectionRequired() const;
    // Everything the monitor says now, for the rules that read more than
    // the status.
    platform::NetworkState currentState() const { return monitor_.currentState(); }

    // The status the ReachabilityFlag bits describe.
    static PLDNetworkStatus networkStatusForFlags(std::uint32_t flags);

private:
    explicit PLDReachability(platform::NetworkMonitor& monitor) : monitor_(monitor) {}

    void postChange(platform::NetworkChange change);

    platform::NetworkMonitor& monitor_;
    std::optional<std::uint64_t> observerToken_;
};

}  // namespace pallad
