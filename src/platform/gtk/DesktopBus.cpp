#include "platform/gtk/DesktopBus.h"

#include "base/CBoundary.h"

namespace pallad::platform {

std::shared_ptr<DesktopBus> DesktopBus::forBus(GBusType type) {
    return std::shared_ptr<DesktopBus>(new DesktopBus(type, {}));
}

std::shared_ptr<DesktopBus> DesktopBus::forAddress(std::string address) {
    return std::shared_ptr<DesktopBus>(new DesktopBus(std::nullopt, std::move(address)));
}

DesktopBus::DesktopBus(std::optional<GBusType> type, std::string address)
    : type_(type), address_(std::move(address)) {}

DesktopBus::~DesktopBus() {
    // A private connection is ours to close; the shared one is GIO's. Closing
    // drops the messages still queued, so what was sent goes out first: a
    // location client's last "Stop" is what turns the service's GPS off.
    if (connection_ && !type_) {
        g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
}

void DesktopBus::withConnection(Use use) {
    if (connection_ && !g_dbus_connection_is_closed(connection_.get())) {
        use(connection_.get(), {});
        return;
    }
    waiting_.push_back(std::move(use));
    if (connecting_) return;
    connecting_ = true;
    // The attempt keeps only a weak hold: a bus dropped meanwhile hears nothing.
    auto* self = new Attempt{weak_from_this(), type_.has_value()};
    if (type_) {
        // GIO looks up a bus's address before it goes asynchronous, and that
        // may start a helper program: the whole connection is made on a worker.
        GTask* task = g_task_new(nullptr, nullptr, &DesktopBus::connected, self);
        g_task_set_task_data(task, GINT_TO_POINTER(*type_), nullptr);
        g_task_run_in_thread(task, +[](GTask* running, gpointer, gpointer type, GCancellable*) noexcept {
            guardCallback("bus connection worker", [&] {
                GError* error = nullptr;
                auto bus = static_cast<GBusType>(GPOINTER_TO_INT(type));
                if (GDBusConnection* connection = g_bus_get_sync(bus, nullptr, &error)) {
                    // A bus that goes away must not take the application with it.
                    g_dbus_connection_set_exit_on_close(connection, FALSE);
                    g_task_return_pointer(running, connection, g_object_unref);
                } else {
                    g_task_return_error(running, error);
                }
            });
        });
        g_object_unref(task);
    } else {
        g_dbus_connection_new_for_address(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &DesktopBus::connected, self);
    }
}

void DesktopBus::connected(GObject*, GAsyncResult* result, gpointer data) noexcept {
    const std::unique_ptr<Attempt> attempt(static_cast<Attempt*>(data));
    GError* error = nullptr;
    GObjectRef<GDBusConnection> connection(
        attempt->shared ? static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &error))
                        : g_dbus_connection_new_for_address_finish(result, &error));
    const GErrorHolder failure(error);
    guardCallback("bus connection", [&] {
        auto bus = attempt->bus.lock();
        if (!bus) {
            if (connection && !attempt->shared) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
            return;
        }
        bus->connection_ = std::move(connection);
        bus->finish(bus->connection_.get(), failure ? failure->message : "no connection");
    });
}

void DesktopBus::finish(GDBusConnection* connection, const std::string& failure) {
    connecting_ = false;
    // A use may ask for the connection again; it then finds it made.
    std::vector<Use> waiting;
    waiting.swap(waiting_);
    for (Use& use : waiting) use(connection, connection ? std::string() : failure);
}

}  // namespace pallad::platform
