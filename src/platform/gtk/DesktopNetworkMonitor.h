#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Network.h"
#include "platform/gtk/DesktopBus.h"
#include "platform/gtk/GlibHandles.h"
#include "platform/gtk/ModemManagerWatch.h"
#include "platform/gtk/NetworkManagerWatch.h"
#include "platform/gtk/NetworkStateRules.h"

namespace pallad::platform {

// The machine's network state on the desktop:
// - whether the internet is reachable: GIO's network monitor (a default
//   route, and how far it goes where the monitor can tell);
// - the kind of link: NetworkManager's primary connection on the system
//   bus, else the interface of the kernel's default route, classified from
//   sysfs;
// - the radio technology of a modem: ModemManager on the system bus.
// Nothing is read or connected until the state is first read or observed.
// From then on the state is kept current by their signals on the main
// context of the thread that made the monitor (the main thread), where
// observers are called too. The bus is reached asynchronously, and until its
// services answer (and again while a closed connection is made anew) the
// state comes from GIO and the files.
class DesktopNetworkMonitor final : public NetworkMonitor {
public:
    // Where the monitor looks; empty members mean the machine's own.
    struct Sources {
        GObjectRef<GNetworkMonitor> reachability;  // GIO's default monitor
        std::shared_ptr<DesktopBus> systemBus;     // the system bus
        std::filesystem::path procRoot = "/proc";
        std::filesystem::path sysRoot = "/sys";
    };

    DesktopNetworkMonitor() : DesktopNetworkMonitor(Sources{}) {}
    explicit DesktopNetworkMonitor(Sources sources);
    ~DesktopNetworkMonitor() override;

    DesktopNetworkMonitor(const DesktopNetworkMonitor&) = delete;
    DesktopNetworkMonitor& operator=(const DesktopNetworkMonitor&) = delete;

private:
    void start() override;
    static void reachabilityChanged(gpointer self) noexcept;
    void connectSystemBus();
    void useSystemBus(GDBusConnection* bus, const std::string& failure);
    void systemBusClosed();
    // Gathers the facts again and publishes the state they make.
    void refresh();

    GObjectRef<GNetworkMonitor> reachability_;
    std::filesystem::path procRoot_;
    std::filesystem::path sysRoot_;
    gulong availabilityHandler_ = 0;
    gulong connectivityHandler_ = 0;
    std::optional<LinkKind> managerLink_;
    std::uint32_t accessTechnologies_ = 0;
    std::shared_ptr<DesktopBus> systemBus_;
    std::unique_ptr<NetworkManagerWatch> networkManager_;
    std::unique_ptr<ModemManagerWatch> modemManager_;
    std::unique_ptr<BusClosedWatch> systemBusClosed_;
    // A bus that answers after the monitor has gone finds this expired.
    std::shared_ptr<DesktopNetworkMonitor*> self_;
};

}  // namespace pallad::platform
