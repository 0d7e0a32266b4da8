#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "PLDConnection.h"
#include "platform/FakeNetworkServices.h"
#include "platform/gtk/DesktopNetworkMonitor.h"
#include "support/PrivateBus.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

using platform::DesktopNetworkMonitor;
using platform::GObjectRef;
using platform::NetworkChange;

constexpr std::uint32_t kEdge = 16, kUmts = 32, kLte = 16384;

// The desktop monitor on a private bus where the test plays NetworkManager
// and ModemManager, over a GIO monitor the test switches and a /proc and
// /sys of its own (with no default route unless a test writes one).
class DesktopNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus with";
        services.reset(bus.connect());
        ASSERT_TRUE(services);
        systemBus = platform::DesktopBus::forAddress(bus.address());
        networkManager = std::make_unique<FakeNetworkManager>(services.get());
        modemManager = std::make_unique<FakeModemManager>(services.get());
    }
    void TearDown() override {
        monitor.reset();
        systemBus.reset();
        networkManager.reset();
        modemManager.reset();
        if (services) g_dbus_connection_close_sync(services.get(), nullptr, nullptr);
    }

    // A monitor on the test's sources; the monitors of a test share one
    // connection to the bus.
    std::unique_ptr<DesktopNetworkMonitor> makeMonitor() const {
        DesktopNetworkMonitor::Sources sources;
        sources.reachability = platform::retained(gio.get());
        sources.systemBus = systemBus;
        sources.procRoot = root.path() / "proc";
        sources.sysRoot = root.path() / "sys";
        return std::make_unique<DesktopNetworkMonitor>(std::move(sources));
    }
    void start() {
        monitor = makeMonitor();
        monitor->addObserver([this](NetworkChange change) {
            changes.push_back(change);
            EXPECT_EQ(std::this_thread::get_id(), testThread);
        });
    }

    std::string type() const { return PLDConnection::w3cConnectionTypeForState(monitor->currentState()); }
    // Runs the main context until the monitor reports `expected`.
    bool settlesOn(const std::string& expected) {
        return iterateUntil([&] { return type() == expected; }, 20);
    }

    // A default route through `interface`, whose sysfs entry says `uevent`.
    void defaultRoute(const std::string& interface, const std::string& uevent) const {
        std::filesystem::create_directories(root.path() / "proc/net");
        std::ofstream(root.path() / "proc/net/route")
            << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            << interface << "\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
        std::filesystem::create_directories(root.path() / "sys/class/net" / interface);
        std::ofstream(root.path() / "sys/class/net" / interface / "uevent") << uevent;
    }

    PrivateBus bus;
    GObjectRef<GDBusConnection> services;
    std::shared_ptr<platform::DesktopBus> systemBus;
    std::unique_ptr<FakeNetworkManager> networkManager;
    std::unique_ptr<FakeModemManager> modemManager;
    FakeGioMonitor gio;
    TempDir root;
    std::unique_ptr<DesktopNetworkMonitor> monitor;
    std::vector<NetworkChange> changes;
    std::thread::id testThread = std::this_thread::get_id();
};

TEST_F(DesktopNetwork, NetworkManagerSaysEthernetThenWiFi) {
    networkManager->setPrimaryConnection("802-3-ethernet");
    networkManager->own();
    start();
    ASSERT_TRUE(settlesOn("ethernet"));
    EXPECT_EQ(changes, std::vector<NetworkChange>{NetworkChange::Reachability});

    networkManager->setPrimaryConnection("802-11-wireless");
    ASSERT_TRUE(settlesOn("wifi"));
    networkManager->setPrimaryConnection("");
    ASSERT_TRUE(settlesOn("none"));
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DesktopNetwork, ACellularLinkTakesItsTechnologyFromModemManager) {
    networkManager->setPrimaryConnection("gsm");
    networkManager->own();
    const auto modem = modemManager->addModem(kLte | kUmts);
    modemManager->own();
    start();
    ASSERT_TRUE(settlesOn("4g"));

    changes.clear();
    modemManager->setAccessTechnologies(modem, kEdge);
    ASSERT_TRUE(settlesOn("2g"));
    EXPECT_EQ(changes, std::vector<NetworkChange>{NetworkChange::RadioTechnology});

    // A second modem adds its bits; without modems nothing is reported.
    const auto second = modemManager->addModem(kUmts);
    ASSERT_TRUE(settlesOn("3g"));
    modemManager->removeModem(second);
    ASSERT_TRUE(settlesOn("2g"));
    modemManager->disown();
    ASSERT_TRUE(settlesOn("cellular"));
}

TEST_F(DesktopNetwork, WithoutNetworkManagerTheDefaultRouteDecides) {
    defaultRoute("wlan0", "DEVTYPE=wlan\n");
    const auto modem = modemManager->addModem(kEdge);
    modemManager->own();
    start();
    EXPECT_EQ(type(), "wifi");  // read from the files at once

    networkManager->setPrimaryConnection("802-3-ethernet");
    networkManager->own();
    ASSERT_TRUE(settlesOn("ethernet"));
    networkManager->disown();
    ASSERT_TRUE(settlesOn("wifi"));

    // NetworkManager without a primary connection leaves the route to the
    // kernel too. The modem's change is sent after NetworkManager's answer,
    // so once it is seen, so is the answer.
    networkManager->setPrimaryConnection("");
    const int asked = networkManager->requests();
    networkManager->own();
    ASSERT_TRUE(iterateUntil([&] { return networkManager->requests() > asked; }, 20));
    modemManager->setAccessTechnologies(modem, kLte);
    ASSERT_TRUE(iterateUntil([&] { return monitor->currentState().radioTechnology == platform::RadioTechnology::LTE; }, 20));
    EXPECT_EQ(type(), "wifi");
}

TEST_F(DesktopNetwork, GIOSaysWhetherTheInternetIsReachable) {
    defaultRoute("eth0", "INTERFACE=eth0\n");
    start();
    EXPECT_EQ(type(), "ethernet");
    const struct {
        bool available;
        GNetworkConnectivity connectivity;
        const char* type;
    } steps[] = {
        {false, G_NETWORK_CONNECTIVITY_LOCAL, "none"},
        {true, G_NETWORK_CONNECTIVITY_PORTAL, "none"},  // not until the user signs in
        {true, G_NETWORK_CONNECTIVITY_LIMITED, "none"},
        {true, G_NETWORK_CONNECTIVITY_FULL, "ethernet"},
    };
    for (const auto& step : steps) {
        gio.set(step.available, step.connectivity);
        EXPECT_EQ(type(), step.type) << step.connectivity;
    }
    // Each step changed the flags: each was told once.
    EXPECT_EQ(changes, std::vector<NetworkChange>(4, NetworkChange::Reachability));
}

TEST_F(DesktopNetwork, NothingIsWatchedOrAskedUntilTheStateIsWanted) {
    networkManager->setPrimaryConnection("802-3-ethernet");
    networkManager->own();
    auto idle = makeMonitor();
    const guint networkChanged = g_signal_lookup("network-changed", G_TYPE_NETWORK_MONITOR);
    EXPECT_FALSE(g_signal_has_handler_pending(gio.get(), networkChanged, 0, TRUE));

    // Both monitors ask on one connection, in order: had the idle one asked
    // at once, its questions would have been answered before these.
    start();
    ASSERT_TRUE(settlesOn("ethernet"));
    const int askedByOne = networkManager->requests();

    // The first read starts it.
    const auto idleType = [&] { return PLDConnection::w3cConnectionTypeForState(idle->currentState()); };
    ASSERT_TRUE(iterateUntil([&] { return idleType() == "ethernet"; }, 20));
    EXPECT_EQ(networkManager->requests(), 2 * askedByOne);
}

TEST_F(DesktopNetwork, AClosedBusConnectionIsMadeAgain) {
    networkManager->setPrimaryConnection("802-3-ethernet");
    networkManager->own();
    const auto modem = modemManager->addModem(kEdge);
    modemManager->own();
    start();
    ASSERT_TRUE(settlesOn("ethernet"));
    systemBus->withConnection(
        [](GDBusConnection* connection, const std::string&) { g_dbus_connection_close_sync(connection, nullptr, nullptr); });

    // Both services are followed on the new connection.
    networkManager->setPrimaryConnection("gsm");
    modemManager->setAccessTechnologies(modem, kLte);
    EXPECT_TRUE(settlesOn("4g"));
}

TEST_F(DesktopNetwork, AMonitorGoneBeforeTheBusAnswersIsLeftAlone) {
    networkManager->setPrimaryConnection("802-11-wireless");
    networkManager->own();
    modemManager->own();
    start();
    ASSERT_TRUE(iterateUntil([&] { return networkManager->requests() > 0; }, 20));
    monitor.reset();

    // Whatever was still under way comes back to nothing, and the gone
    // monitor asks nothing more. A live one on the same connection sees the
    // same signals and asks after it would have: once it has its answers,
    // any question of the gone one has been served too.
    start();
    ASSERT_TRUE(settlesOn("wifi"));
    const int asked = networkManager->requests();
    networkManager->setPrimaryConnection("gsm");
    modemManager->addModem(kLte);
    ASSERT_TRUE(settlesOn("4g"));
    EXPECT_EQ(networkManager->requests(), asked + 1);  // the live monitor's question for the new type
}

}  // namespace
}  // namespace pallad::test
