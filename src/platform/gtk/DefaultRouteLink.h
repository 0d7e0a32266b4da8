#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/NetworkStateRules.h"

namespace pallad::platform {

// The link of the kernel's default route, for machines without
// NetworkManager. The roots are "/proc" and "/sys" on the machine; tests
// give trees of their own.

// The interface of the default route with the lowest metric: IPv4's
// (<procRoot>/net/route) first, else IPv6's (<procRoot>/net/ipv6_route).
// Nothing without a usable default route.
std::optional<std::string> defaultRouteInterface(const std::filesystem::path& procRoot);

// What <sysRoot>/class/net/<name> is: Wi-Fi or cellular by its device type
// or wireless parts, wired otherwise.
LinkKind interfaceLinkKind(const std::filesystem::path& sysRoot, std::string_view name);

// Both together: None without a default route.
LinkKind defaultRouteLinkKind(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot);

}  // namespace pallad::platform
