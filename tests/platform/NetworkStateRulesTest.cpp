/*
 * Checks how raw network facts become the state that reachability reports, and how the default
 * route is found and classified. The first three tests feed tables of inputs straight to the
 * mapping functions: modem technology bits, NetworkManager connection types, then both combined
 * with GIO's connectivity. The DefaultRoute tests write small imitations of the kernel's route
 * tables and sysfs entries below a temporary directory and pass those paths in, so the machine's
 * own network has no influence. GoogleTest builds a new fixture for each test, so no file carries
 * over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/gtk/DefaultRouteLink.h"
#include "platform/gtk/NetworkStateRules.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

using namespace platform;
using namespace platform::ReachabilityFlag;

// Zero gives no technology at all, while a set bit without a name of its own gives Other. In a
// mask with several bits the rank decides, not the numeric value: 1024 | 8192 gives CDMAEVDORevB,
// and 32768 | 16384 gives Other because 5G outranks LTE even though it has no name here.
TEST(NetworkStateRules, RadioTechnologyForModemAccessTechnologies) {
    const struct {
        std::uint32_t bits;
        std::optional<RadioTechnology> technology;
    } cases[] = {
        {0, std::nullopt},
        {1, RadioTechnology::Other},  // POTS
        {2, RadioTechnology::Other},  // GSM alone carries no packet data
        {4, RadioTechnology::Other},
        {8, RadioTechnology::GPRS},
        {16, RadioTechnology::Edge},
        {32, RadioTechnology::WCDMA},
        {64, RadioTechnology::HSDPA},
        {128, RadioTechnology::HSUPA},
        {256, RadioTechnology::HSUPA},
        {512, RadioTechnology::HSUPA},
        {1024, RadioTechnology::CDMA1x},
        {2048, RadioTechnology::CDMAEVDORev0},
        {4096, RadioTechnology::CDMAEVDORevA},
        {8192, RadioTechnology::CDMAEVDORevB},
        {16384, RadioTechnology::LTE},
        {32768, RadioTechnology::Other},  // 5G NR
        {65536, RadioTechnology::LTE},
        {131072, RadioTechnology::LTE},
        {1u << 20, RadioTechnology::Other},  // newer than the table
        // The most advanced technology wins, whatever its bit.
        {16 | 8 | 2, RadioTechnology::Edge},
        {16384 | 32 | 16, RadioTechnology::LTE},
        {32768 | 16384, RadioTechnology::Other},
        {131072 | 32768, RadioTechnology::Other},
        {1024 | 8192, RadioTechnology::CDMAEVDORevB},
        {64 | 128, RadioTechnology::HSUPA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(radioTechnologyForAccessTechnologies(c.bits), c.technology) << "bits " << c.bits;
    }
}

// Types that are neither Wi-Fi nor mobile, such as a bridge or a VPN, count as wired. The empty
// type means there is no connection, so it must give None and not fall into the wired group.
TEST(NetworkStateRules, LinkKindForNetworkManagerConnectionTypes) {
    const std::map<std::string, LinkKind> cases{
        {"802-11-wireless", LinkKind::WiFi}, {"802-11-olpc-mesh", LinkKind::WiFi}, {"wifi-p2p", LinkKind::WiFi},
        {"gsm", LinkKind::Cellular},         {"cdma", LinkKind::Cellular},         {"802-3-ethernet", LinkKind::Wired},
        {"bridge", LinkKind::Wired},         {"vpn", LinkKind::Wired},             {"", LinkKind::None},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(linkKindForConnectionType(type), kind) << type;
}

// The facts are availability, connectivity, link kind and modem bits; the state is flags, radio
// technology and whether the link is wired. Flags add up: a portal on a cellular link with modem
// bits 16 gives Reachable, ConnectionRequired, InterventionRequired and IsWWAN together with Edge.
// The first row shows that an unavailable network is not reported as wired even when its link is.
TEST(NetworkStateRules, StateForFacts) {
    const struct {
        LinkFacts facts;
        NetworkState state;
    } cases[] = {
        {{false, G_NETWORK_CONNECTIVITY_LOCAL, LinkKind::Wired, 0}, {0, std::nullopt, false}},
        // GIO sees a route, but no link holds it (or NetworkManager says none).
        {{true, G_NETWORK_CONNECTIVITY_FULL, LinkKind::None, 0}, {0, std::nullopt, false}},
        {{true, G_NETWORK_CONNECTIVITY_FULL, LinkKind::Wired, 0}, {Reachable, std::nullopt, true}},
        {{true, G_NETWORK_CONNECTIVITY_FULL, LinkKind::WiFi, 0}, {Reachable, std::nullopt, false}},
        {{true, G_NETWORK_CONNECTIVITY_FULL, LinkKind::Cellular, 16384}, {Reachable | IsWWAN, RadioTechnology::LTE, false}},
        {{true, G_NETWORK_CONNECTIVITY_LIMITED, LinkKind::WiFi, 0}, {Reachable | ConnectionRequired, std::nullopt, false}},
        {{true, G_NETWORK_CONNECTIVITY_PORTAL, LinkKind::Wired, 0},
         {Reachable | ConnectionRequired | InterventionRequired, std::nullopt, true}},
        {{true, G_NETWORK_CONNECTIVITY_PORTAL, LinkKind::Cellular, 16},
         {Reachable | ConnectionRequired | InterventionRequired | IsWWAN, RadioTechnology::Edge, false}},
        // A modem's technology is reported while the route goes elsewhere, or nowhere.
        {{true, G_NETWORK_CONNECTIVITY_FULL, LinkKind::WiFi, 64}, {Reachable, RadioTechnology::HSDPA, false}},
        {{false, G_NETWORK_CONNECTIVITY_LOCAL, LinkKind::None, 8}, {0, RadioTechnology::GPRS, false}},
    };
    for (const auto& c : cases) {
        const NetworkState state = networkStateFor(c.facts);
        // The flags are compared as a whole, so an extra flag fails just as a lacking one does.
        // Several rows share a link kind, so the printed values are needed too to tell which row
        // failed.
        EXPECT_EQ(state.flags, c.state.flags) << "link " << static_cast<int>(c.facts.link);
        EXPECT_EQ(state.radioTechnology, c.state.radioTechnology) << "link " << static_cast<int>(c.facts.link);
        EXPECT_EQ(state.wired, c.state.wired) << "link " << static_cast<int>(c.facts.link);
    }
}

// A /proc and /sys of the test's own.
class DefaultRoute : public ::testing::Test {
protected:
    // Directories come first because an output stream does not create them. The stream is a
    // temporary that closes at the end of its statement, so the content is on file before the code
    // under test reads it. A second call for the same path replaces the content.
    void write(const std::filesystem::path& relative, const std::string& content) const {
        std::filesystem::create_directories((root.path() / relative).parent_path());
        std::ofstream(root.path() / relative) << content;
    }
    // An interface whose uevent says `uevent`.
    void device(const std::string& name, const std::string& uevent = "") const {
        // Extra uevent lines must bring their own line break. Without them the device exists but
        // states no DEVTYPE.
        write("sys/class/net/" + name + "/uevent", "INTERFACE=" + name + "\nIFINDEX=2\n" + uevent);
    }
    // Addresses are hexadecimal with the lowest byte first, as on a little-endian machine:
    // 0100A8C0 is 192.168.0.1.
    void ipv4Routes(const std::string& rows) const {
        write("proc/net/route",
              "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" + rows);
    }
    std::optional<std::string> interface() const { return defaultRouteInterface(root.path() / "proc"); }
    LinkKind kind() const { return defaultRouteLinkKind(root.path() / "proc", root.path() / "sys"); }

    TempDir root;
};

TEST_F(DefaultRoute, TheLowestMetricOfTheUsableIPv4DefaultRoutes) {
    // Flags are hexadecimal: 1 is up, 2 has a gateway, 200 rejects. The metrics 5 and 10 are lower
    // but belong to unusable routes, which leaves 600 on eth0 and 50 on wlan0. The malformed last
    // line must not spoil the result.
    ipv4Routes(
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"   // a network, not the default
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
        "wwan0\t00000000\t00000000\t0000\t0\t0\t10\t00000000\t0\t0\t0\n"  // not up
        "dummy0\t00000000\t00000000\t0201\t0\t0\t5\t00000000\t0\t0\t0\n"  // rejecting
        "broken line\n");
    EXPECT_EQ(interface(), "wlan0");
}

TEST_F(DefaultRoute, IPv6WhenIPv4HasNone) {
    // Thirty-two zeros are the IPv6 address "::", which with prefix length 00 means the default
    // route.
    const std::string any(32, '0');
    ipv4Routes("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    // Metrics are hexadecimal here, unlike in the IPv4 table: 00000400 is 1024 and 00000064 is
    // 100, so wwan0 wins over usb0. The fe80 row has prefix length 40, which is 64 bits, and so is
    // no default route.
    write("proc/net/ipv6_route",
          // The kernel's rejecting "no route" entry.
          any + " 00 " + any + " 00 " + any + " ffffffff 00000001 00000000 00200200       lo\n" +
          "fe800000000000000000000000000000 40 " + any + " 00 " + any + " 00000100 00000001 00000000 00000001   wlan0\n" +
          any + " 00 " + any + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003   usb0\n" +
          any + " 00 " + any + " 00 fe800000000000000000000000000001 00000064 00000001 00000000 00000003   wwan0\n");
    EXPECT_EQ(interface(), "wwan0");
}

TEST_F(DefaultRoute, NoDefaultRouteIsNoLink) {
    EXPECT_EQ(interface(), std::nullopt);  // no tables at all
    ipv4Routes("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    write("proc/net/ipv6_route", "");
    EXPECT_EQ(interface(), std::nullopt);
    EXPECT_EQ(kind(), LinkKind::None);
}

TEST_F(DefaultRoute, TheInterfaceIsClassifiedFromSysfs) {
    device("wlan0", "DEVTYPE=wlan\n");
    device("wwan0", "DEVTYPE=wwan\n");
    device("wlp2s0");
    // No DEVTYPE is given for this device or the next, so the directory alone has to mark it as
    // Wi-Fi.
    std::filesystem::create_directories(root.path() / "sys/class/net/wlp2s0/wireless");
    device("wlx1");
    std::filesystem::create_directories(root.path() / "sys/class/net/wlx1/phy80211");
    device("enp3s0");
    device("br0", "DEVTYPE=bridge\n");
    const std::map<std::string, LinkKind> cases{
        {"wlan0", LinkKind::WiFi},  {"wwan0", LinkKind::Cellular}, {"wlp2s0", LinkKind::WiFi},
        {"wlx1", LinkKind::WiFi},   {"enp3s0", LinkKind::Wired},   {"br0", LinkKind::Wired},
        {"gone0", LinkKind::Wired},  // no sysfs entry: nothing says it is a radio
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(interfaceLinkKind(root.path() / "sys", name), expected) << name;
    }
    // Joins both lookups: the route names wwan0, whose DEVTYPE makes it cellular. A route without
    // a gateway and with metric 0 still counts.
    ipv4Routes("wwan0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n");
    EXPECT_EQ(kind(), LinkKind::Cellular);
}

}  // namespace
}  // namespace pallad::test
