/*
 * Checks two rules that turn the same network flags into different answers: the status that
 * PLDReachability gives for flags, and the connection type that PLDConnection gives the page. Both
 * are plain functions of their input, so each test walks a table of states and needs no simulated
 * platform. The rules disagree on purpose-built cases such as a connection that is still required,
 * so a change to one table does not carry over to the other.
 */
#include <gtest/gtest.h>

#include "PLDConnection.h"
#include "PLDReachability.h"

namespace pallad::test {
namespace {

using namespace platform::ReachabilityFlag;
using platform::NetworkState;
using platform::RadioTechnology;

// Without Reachable the answer is NotReachable. ConnectionRequired takes Wi-Fi away unless the
// connection comes up on demand or on traffic with no intervention needed. IsWWAN outweighs all of
// that: with ConnectionRequired and InterventionRequired set it still gives ReachableViaWWAN.
TEST(ReachabilityRule, StatusForFlags) {
    const struct {
        std::uint32_t flags;
        PLDNetworkStatus status;
    } cases[] = {
        {0, NotReachable},
        {ConnectionRequired | IsWWAN, NotReachable},  // nothing counts without the reachable bit
        {Reachable, ReachableViaWiFi},
        {Reachable | ConnectionRequired, NotReachable},
        {Reachable | ConnectionRequired | ConnectionOnDemand, ReachableViaWiFi},
        {Reachable | ConnectionRequired | ConnectionOnTraffic, ReachableViaWiFi},
        {Reachable | ConnectionRequired | ConnectionOnDemand | InterventionRequired, NotReachable},
        {Reachable | ConnectionOnTraffic | InterventionRequired, ReachableViaWiFi},
        {Reachable | IsWWAN, ReachableViaWWAN},
        {Reachable | IsWWAN | ConnectionRequired, ReachableViaWWAN},
        {Reachable | IsWWAN | ConnectionRequired | InterventionRequired, ReachableViaWWAN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PLDReachability::networkStatusForFlags(c.flags), c.status) << "flags " << c.flags;
    }
}

// Stricter than the status rule: ConnectionRequired gives "none" even on demand or over cellular.
// After that a cellular route is named by its radio technology, then the wired bit gives
// "ethernet", and what is left is "wifi".
TEST(ConnectionTypeRule, TypeForState) {
    // Builds a reachable cellular state that is not wired; `more` adds flags, as in the case where
    // LTE with ConnectionRequired becomes "none".
    const auto cellular = [](std::optional<RadioTechnology> technology, std::uint32_t more = 0) {
        return NetworkState{Reachable | IsWWAN | more, technology, false};
    };
    const struct {
        NetworkState state;
        const char* type;
    } cases[] = {
        {{Reachable, std::nullopt, false}, "wifi"},
        {{0, std::nullopt, false}, "none"},
        {{std::nullopt, std::nullopt, true}, "none"},  // flags that cannot be read
        {{Reachable, std::nullopt, true}, "ethernet"},
        {{Reachable | ConnectionRequired, std::nullopt, false}, "none"},
        {{Reachable | ConnectionRequired, std::nullopt, true}, "none"},
        {{Reachable | ConnectionRequired | ConnectionOnDemand, std::nullopt, false}, "none"},
        {{Reachable | ConnectionOnDemand, std::nullopt, false}, "wifi"},
        {cellular(RadioTechnology::GPRS), "2g"},
        {cellular(RadioTechnology::Edge), "2g"},
        {cellular(RadioTechnology::WCDMA), "3g"},
        {cellular(RadioTechnology::HSDPA), "3g"},
        {cellular(RadioTechnology::HSUPA), "3g"},
        {cellular(RadioTechnology::CDMA1x), "3g"},
        {cellular(RadioTechnology::CDMAEVDORev0), "3g"},
        {cellular(RadioTechnology::CDMAEVDORevA), "3g"},
        {cellular(RadioTechnology::CDMAEVDORevB), "3g"},
        {cellular(RadioTechnology::EHRPD), "3g"},
        {cellular(RadioTechnology::LTE), "4g"},
        {cellular(RadioTechnology::Other), "cellular"},  // 5G among others
        {cellular(std::nullopt), "cellular"},
        {cellular(RadioTechnology::LTE, ConnectionRequired), "none"},
        // A cellular route is cellular even when the wired bit says otherwise.
        {{Reachable | IsWWAN, RadioTechnology::LTE, true}, "4g"},
        // A radio technology alone makes no cellular link.
        {{Reachable, RadioTechnology::LTE, false}, "wifi"},
    };
    for (const auto& c : cases) {
        // Flags that cannot be read are printed as all ones, which keeps them apart from readable
        // flags of 0 in a failure message.
        EXPECT_EQ(PLDConnection::w3cConnectionTypeForState(c.state), c.type)
            << "flags " << c.state.flags.value_or(~0u) << ", wired " << c.state.wired;
    }
}

TEST(ConnectionTypeRule, CellularTypes) {
    for (const char* type : {"2g", "3g", "4g", "cellular"}) EXPECT_TRUE(PLDConnection::isCellularConnection(type)) << type;
    // The names are matched exactly. "5g" is not among them, because the type rule reports such a
    // radio as "cellular".
    for (const char* type : {"none", "wifi", "ethernet", "unknown", "5g", ""}) {
        EXPECT_FALSE(PLDConnection::isCellularConnection(type)) << type;
    }
}

}  // namespace
}  // namespace pallad::test
