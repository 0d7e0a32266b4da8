#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Network.h"

namespace pallad::platform {

// The kind of link the route to the internet uses.
enum class LinkKind { None, Wired, WiFi, Cellular };

// What the desktop's sources say at one moment.
struct LinkFacts {
    // GIO's network monitor: a default route exists, and how far it goes.
    bool available = false;
    GNetworkConnectivity connectivity = G_NETWORK_CONNECTIVITY_FULL;
    LinkKind link = LinkKind::None;
    // The modems' access technology bits (ModemManager's), 0 for none.
    std::uint32_t accessTechnologies = 0;
};

// The reachability flags, wired link and radio technology the facts make.
NetworkState networkStateFor(const LinkFacts& facts);

// NetworkManager's type of an active connection ("802-3-ethernet", ...).
LinkKind linkKindForConnectionType(std::string_view type);

// The radio technology of ModemManager's access technology bits; the most
// advanced one wins when several are set. Nothing when no bit is set.
std::optional<RadioTechnology> radioTechnologyForAccessTechnologies(std::uint32_t bits);

}  // namespace pallad::platform
