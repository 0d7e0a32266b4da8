#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/gtk/BusServiceWatch.h"

namespace pallad::platform {

// Follows the access technologies of ModemManager's modems and reports the
// bits of all of them together (a machine rarely has more than one): 0
// while ModemManager is not on the bus or has no modem. Never blocks.
class ModemManagerWatch {
public:
    using Listener = std::function<void(std::uint32_t accessTechnologies)>;

    ModemManagerWatch(GDBusConnection* bus, Listener listener);
    ~ModemManagerWatch();

    ModemManagerWatch(const ModemManagerWatch&) = delete;
    ModemManagerWatch& operator=(const ModemManagerWatch&) = delete;

private:
    void appeared();
    void vanished();
    // Takes the modem interface's properties (a{sv}) of the object at `path`.
    void update(const std::string& path, GVariant* properties);
    void report();

    GObjectRef<GDBusConnection> bus_;
    Listener listener_;
    // Each modem's bits by object path.
    std::map<std::string, std::uint32_t> modems_;
    GObjectRef<GCancellable> presence_;
    BusSignalSubscription interfacesAdded_;
    BusSignalSubscription interfacesRemoved_;
    BusSignalSubscription propertiesChanged_;
    BusNameWatch name_;
};

}  // namespace pallad::platform
