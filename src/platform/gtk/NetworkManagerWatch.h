#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/gtk/BusServiceWatch.h"
#include "platform/gtk/NetworkStateRules.h"

namespace pallad::platform {

// Follows NetworkManager's primary connection (the one that holds the
// default route) and reports the kind of link it uses: nothing while
// NetworkManager is not on the bus, has no primary connection, or has not
// answered yet. Never blocks: every question is asked asynchronously.
class NetworkManagerWatch {
public:
    using Listener = std::function<void(std::optional<LinkKind>)>;

    NetworkManagerWatch(GDBusConnection* bus, Listener listener);
    ~NetworkManagerWatch();

    NetworkManagerWatch(const NetworkManagerWatch&) = delete;
    NetworkManagerWatch& operator=(const NetworkManagerWatch&) = delete;

private:
    void appeared();
    void vanished();
    // Asks for the type of the active connection at `path` ("/" for none).
    void follow(const std::string& path);

    GObjectRef<GDBusConnection> bus_;
    Listener listener_;
    std::string primary_;
    // Cancelled when NetworkManager leaves the bus, and with the watch.
    GObjectRef<GCancellable> presence_;
    // Cancelled when another primary connection is followed.
    GObjectRef<GCancellable> typeRequest_;
    BusSignalSubscription propertiesChanged_;
    // Last: its first callbacks use everything above.
    BusNameWatch name_;
};

}  // namespace pallad::platform
