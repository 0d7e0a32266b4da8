#include "platform/gtk/DefaultRouteLink.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <utility>
#include <vector>

#include "base/Files.h"

namespace pallad::platform {
namespace {

// Route flags of <linux/route.h> and <linux/ipv6_route.h>.
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// Where a routing table of /proc keeps what we read; fields are split at
// white space, flags are hexadecimal.
struct TableLayout {
    bool header;
    std::size_t columns;  // at least
    std::size_t interface, destination, prefix, metric, flags;
    int metricBase;
    // The destination and prefix (mask) of a default route, as written.
    std::string_view anyDestination, anyPrefix;
};

// "Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT".
constexpr TableLayout kIpv4Routes{true, 8, 0, 1, 7, 6, 3, 10, "00000000", "00000000"};
// "Destination PrefixLength Source SourcePrefixLength NextHop Metric RefCnt
// Use Flags Iface", without a header.
constexpr TableLayout kIpv6Routes{false, 10, 9, 0, 1, 5, 8, 16, "00000000000000000000000000000000", "00"};

bool parseNumber(std::string_view text, int base, unsigned long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && error == std::errc() && stop == end;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t stop = std::min(line.find_first_of(" \t", at), line.size());
        fields.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return fields;
}

// The interface of the usable default route with the lowest metric.
std::optional<std::string> defaultRouteIn(std::string_view table, const TableLayout& layout) {
    std::optional<std::string> best;
    unsigned long bestMetric = 0;
    bool header = layout.header;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t stop = std::min(table.find('\n', at), table.size());
        const auto fields = fieldsOf(table.substr(at, stop - at));
        at = stop + 1;
        if (std::exchange(header, false) || fields.size() < layout.columns) continue;
        unsigned long metric = 0, flags = 0;
        if (fields[layout.destination] != layout.anyDestination || fields[layout.prefix] != layout.anyPrefix ||
            !parseNumber(fields[layout.metric], layout.metricBase, metric) ||
            !parseNumber(fields[layout.flags], 16, flags)) {
            continue;
        }
        // The kernel keeps a rejecting IPv6 default route on "lo" for "no
        // route"; it leads nowhere.
        const std::string_view interface = fields[layout.interface];
        if (!(flags & kRouteUp) || (flags & kRouteReject) || interface == "lo") continue;
        if (!best || metric < bestMetric) {
            best = std::string(interface);
            bestMetric = metric;
        }
    }
    return best;
}

}  // namespace

std::optional<std::string> defaultRouteInterface(const std::filesystem::path& procRoot) {
    if (auto table = readFile(procRoot / "net/route")) {
        if (auto interface = defaultRouteIn(*table, kIpv4Routes)) return interface;
    }
    const auto table = readFile(procRoot / "net/ipv6_route");
    return table ? defaultRouteIn(*table, kIpv6Routes) : std::nullopt;
}

LinkKind interfaceLinkKind(const std::filesystem::path& sysRoot, std::string_view name) {
    const auto device = sysRoot / "class/net" / std::string(name);
    if (auto uevent = readFile(device / "uevent")) {
        std::istringstream lines(*uevent);
        std::string line;
        while (std::getline(lines, line)) {
            if (line == "DEVTYPE=wlan") return LinkKind::WiFi;
            if (line == "DEVTYPE=wwan") return LinkKind::Cellular;
        }
    }
    // Older Wi-Fi drivers name no device type but have these.
    std::error_code ec;
    if (std::filesystem::exists(device / "wireless", ec) || std::filesystem::exists(device / "phy80211", ec)) {
        return LinkKind::WiFi;
    }
    return LinkKind::Wired;
}

LinkKind defaultRouteLinkKind(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot) {
    const auto interface = defaultRouteInterface(procRoot);
    return interface ? interfaceLinkKind(sysRoot, *interface) : LinkKind::None;
}

}  // namespace pallad::platform
