#include "platform/gtk/NetworkStateRules.h"

#include <array>
#include <utility>

namespace pallad::platform {

NetworkState networkStateFor(const LinkFacts& facts) {
    NetworkState state;
    state.radioTechnology = radioTechnologyForAccessTechnologies(facts.accessTechnologies);
    state.flags = 0;
    if (!facts.available || facts.link == LinkKind::None) return state;

    std::uint32_t flags = ReachabilityFlag::Reachable;
    switch (facts.connectivity) {
        case G_NETWORK_CONNECTIVITY_LIMITED:
            // A route exists but the internet is not behind it: as good as a
            // link that still has to be connected.
            flags |= ReachabilityFlag::ConnectionRequired;
            break;
        case G_NETWORK_CONNECTIVITY_PORTAL:
            // A captive portal lets traffic through only once the user has
            // signed in: a connection that needs the user to step in.
            flags |= ReachabilityFlag::ConnectionRequired | ReachabilityFlag::InterventionRequired;
            break;
        case G_NETWORK_CONNECTIVITY_LOCAL:
        case G_NETWORK_CONNECTIVITY_FULL:
            break;
    }
    if (facts.link == LinkKind::Cellular) flags |= ReachabilityFlag::IsWWAN;
    state.flags = flags;
    state.wired = facts.link == LinkKind::Wired;
    return state;
}

LinkKind linkKindForConnectionType(std::string_view type) {
    if (type.empty()) return LinkKind::None;
    if (type == "802-11-wireless" || type == "802-11-olpc-mesh" || type == "wifi-p2p") return LinkKind::WiFi;
    if (type == "gsm" || type == "cdma") return LinkKind::Cellular;
    // Ethernet, and what rides on links of the machine's own: bridges,
    // bonds, VLANs, VPNs and tunnels. On a desktop these nearly always end in
    // a cable, and calling them Wi-Fi would claim a radio that may not exist.
    return LinkKind::Wired;
}

std::optional<RadioTechnology> radioTechnologyForAccessTechnologies(std::uint32_t bits) {
    // ModemManager's bits, most advanced first.
    static constexpr std::array<std::pair<std::uint32_t, RadioTechnology>, 17> kByRank{{
        {1u << 15, RadioTechnology::Other},         // 5GNR
        {1u << 17, RadioTechnology::LTE},           // LTE_NB_IOT
        {1u << 16, RadioTechnology::LTE},           // LTE_CAT_M
        {1u << 14, RadioTechnology::LTE},           // LTE
        {1u << 13, RadioTechnology::CDMAEVDORevB},  // EVDOB
        {1u << 12, RadioTechnology::CDMAEVDORevA},  // EVDOA
        {1u << 11, RadioTechnology::CDMAEVDORev0},  // EVDO0
        {1u << 10, RadioTechnology::CDMA1x},        // 1XRTT
        {1u << 9, RadioTechnology::HSUPA},          // HSPA_PLUS
        {1u << 8, RadioTechnology::HSUPA},          // HSPA
        {1u << 7, RadioTechnology::HSUPA},          // HSUPA
        {1u << 6, RadioTechnology::HSDPA},          // HSDPA
        {1u << 5, RadioTechnology::WCDMA},          // UMTS
        {1u << 4, RadioTechnology::Edge},           // EDGE
        {1u << 3, RadioTechnology::GPRS},           // GPRS
        {1u << 2, RadioTechnology::Other},          // GSM_COMPACT
        {1u << 1, RadioTechnology::Other},          // GSM
    }};
    for (const auto& [bit, technology] : kByRank)
        if (bits & bit) return technology;
    // POTS or bits of technologies newer than this table.
    return bits ? std::optional(RadioTechnology::Other) : std::nullopt;
}

}  // namespace pallad::platform
