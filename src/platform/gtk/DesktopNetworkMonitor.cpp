#include "platform/gtk/DesktopNetworkMonitor.h"

#include "base/CBoundary.h"
#include "base/Log.h"
#include "platform/gtk/DefaultRouteLink.h"

namespace pallad::platform {

DesktopNetworkMonitor::DesktopNetworkMonitor(Sources sources)
    : reachability_(std::move(sources.reachability)),
      procRoot_(std::move(sources.procRoot)),
      sysRoot_(std::move(sources.sysRoot)),
      systemBus_(std::move(sources.systemBus)),
      self_(std::make_shared<DesktopNetworkMonitor*>(this)) {}

DesktopNetworkMonitor::~DesktopNetworkMonitor() {
    if (!availabilityHandler_) return;  // never started
    g_signal_handler_disconnect(reachability_.get(), availabilityHandler_);
    g_signal_handler_disconnect(reachability_.get(), connectivityHandler_);
}

void DesktopNetworkMonitor::start() {
    // GIO's default monitor may ask NetworkManager once, synchronously, when
    // it is first made: one reason why nothing starts before a page asks.
    // Everything of ours is asynchronous.
    if (!reachability_) reachability_ = retained(g_network_monitor_get_default());
    if (!systemBus_) systemBus_ = DesktopBus::forBus(G_BUS_TYPE_SYSTEM);
    // Monitors that can tell connectivity apart may change it alone.
    availabilityHandler_ = g_signal_connect_swapped(reachability_.get(), "network-changed",
                                                    G_CALLBACK(&DesktopNetworkMonitor::reachabilityChanged), this);
    connectivityHandler_ = g_signal_connect_swapped(reachability_.get(), "notify::connectivity",
                                                    G_CALLBACK(&DesktopNetworkMonitor::reachabilityChanged), this);
    refresh();
    connectSystemBus();
}

// Connected swapped, so the monitor comes first; the signals' own
// arguments differ and are not read.
void DesktopNetworkMonitor::reachabilityChanged(gpointer self) noexcept {
    guardCallback("network change", [self] { static_cast<DesktopNetworkMonitor*>(self)->refresh(); });
}

void DesktopNetworkMonitor::connectSystemBus() {
    systemBus_->withConnection([self = std::weak_ptr(self_)](GDBusConnection* bus, const std::string& failure) {
        if (auto monitor = self.lock()) (*monitor)->useSystemBus(bus, failure);
    });
}

void DesktopNetworkMonitor::useSystemBus(GDBusConnection* bus, const std::string& failure) {
    if (!bus) {
        log("Network: no system bus ({}); the connection type comes from the default route", failure);
        return;
    }
    networkManager_ = std::make_unique<NetworkManagerWatch>(bus, [this](std::optional<LinkKind> link) {
        managerLink_ = link;
        refresh();
    });
    modemManager_ = std::make_unique<ModemManagerWatch>(bus, [this](std::uint32_t accessTechnologies) {
        accessTechnologies_ = accessTechnologies;
        refresh();
    });
    systemBusClosed_ = std::make_unique<BusClosedWatch>(bus, [this] { systemBusClosed(); });
}

void DesktopNetworkMonitor::systemBusClosed() {
    // The watches follow a connection that is gone. Until a new one is made
    // (the bus makes it when asked again), the state is GIO's and the files'.
    networkManager_.reset();
    modemManager_.reset();
    systemBusClosed_.reset();
    managerLink_.reset();
    accessTechnologies_ = 0;
    refresh();
    connectSystemBus();
}

void DesktopNetworkMonitor::refresh() {
    LinkFacts facts;
    facts.available = g_network_monitor_get_network_available(reachability_.get());
    facts.connectivity = g_network_monitor_get_connectivity(reachability_.get());
    // The kernel's default route speaks where NetworkManager does not: when
    // it is absent, or when the route is none of its connections.
    facts.link = managerLink_ ? *managerLink_ : defaultRouteLinkKind(procRoot_, sysRoot_);
    facts.accessTechnologies = accessTechnologies_;

    publish(networkStateFor(facts));
}

}  // namespace pallad::platform
