#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {

// A connection to a message bus, made on first use without blocking the
// main thread. Used on the main thread; the answers come on GLib's main
// context.
class DesktopBus : public std::enable_shared_from_this<DesktopBus> {
public:
    using Use = std::function<void(GDBusConnection* connection, const std::string& failure)>;

    // The session or system bus of the machine (GIO's shared connection).
    static std::shared_ptr<DesktopBus> forBus(GBusType type);
    // A private connection to the bus at `address` (tests run their own).
    static std::shared_ptr<DesktopBus> forAddress(std::string address);

    ~DesktopBus();

    // Calls `use` with the connection once it is made, or with null and the
    // reason when there is no bus. A failed attempt is tried again next time.
    void withConnection(Use use);

private:
    struct Attempt {
        std::weak_ptr<DesktopBus> bus;
        bool shared;
    };

    DesktopBus(std::optional<GBusType> type, std::string address);
    static void connected(GObject* source, GAsyncResult* result, gpointer self) noexcept;
    void finish(GDBusConnection* connection, const std::string& failure);

    std::optional<GBusType> type_;
    std::string address_;
    GObjectRef<GDBusConnection> connection_;
    bool connecting_ = false;
    std::vector<Use> waiting_;
};

}  // namespace pallad::platform
