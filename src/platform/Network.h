#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace pallad::platform {

// The bits of the machine's reachability flags that the connection rules read.
namespace ReachabilityFlag {
inline constexpr std::uint32_t Reachable = 2;
inline constexpr std::uint32_t ConnectionRequired = 4;
inline constexpr std::uint32_t ConnectionOnTraffic = 8;
inline constexpr std::uint32_t InterventionRequired = 16;
inline constexpr std::uint32_t ConnectionOnDemand = 32;
// The route to the internet is a cellular (wireless wide-area) one.
inline constexpr std::uint32_t IsWWAN = 0x40000;
}  // namespace ReachabilityFlag

// The radio access technology of a cellular link.
enum class RadioTechnology {
    GPRS,
    Edge,
    WCDMA,
    HSDPA,
    HSUPA,
    CDMA1x,
    CDMAEVDORev0,
    CDMAEVDORevA,
    CDMAEVDORevB,
    EHRPD,
    LTE,
    // Anything newer or unnamed (5G among them).
    Other,
};

// What the machine says of its route to the internet at one moment.
struct NetworkState {
    // Nothing when the flags cannot be read.
    std::optional<std::uint32_t> flags;
    // The current technology of the cellular link, when one is reported.
    std::optional<RadioTechnology> radioTechnology;
    // The local-network route is a wired one (not Wi-Fi).
    bool wired = false;

    bool operator==(const NetworkState&) const = default;
};

// What a change notice is about.
enum class NetworkChange {
    Reachability,
    RadioTechnology,
};

// The machine's network state and its changes. Used on the main thread; the
// observer is called on the main thread. The observers live here; a monitor
// only publishes the state it reads.
class NetworkMonitor {
public:
    using Observer = std::function<void(NetworkChange)>;

    virtual ~NetworkMonitor() = default;

    // Not const: the first read starts the monitor.
    NetworkState currentState();
    // Returns a token for removeObserver(). An observer may be told of a
    // change that leaves the state as it was.
    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t token) { observers_.erase(token); }

protected:
    // Begins following the machine. Called once, before the state is first
    // read or observed, so that a monitor nobody asks costs nothing.
    virtual void start() {}
    // Stores `next` and tells the observers what changed: the reachability
    // (the flags or the wired link), the radio technology, or both.
    void publish(NetworkState next);
    // Tells the observers of `change`, whether or not anything changed.
    void notify(NetworkChange change);
    std::size_t observerCount() const { return observers_.size(); }

private:
    void startOnce();

    bool started_ = false;
    NetworkState state_;
    std::uint64_t nextToken_ = 1;
    std::map<std::uint64_t, Observer> observers_;
};

}  // namespace pallad::platform
