#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {

// Small owners for following a service on a D-Bus connection from the main
// thread. Every callback they make runs on the thread-default main context
// of the thread that set them up, never after the owner has gone.

// A signal subscription, ended with its owner. Empty strings match anything.
class BusSignalSubscription {
public:
    using Handler = std::function<void(const char* objectPath, GVariant* parameters)>;

    BusSignalSubscription(GDBusConnection* bus, const char* sender, const char* interface, const char* member,
                          const char* objectPath, const char* arg0, Handler handler);
    ~BusSignalSubscription();

    BusSignalSubscription(const BusSignalSubscription&) = delete;
    BusSignalSubscription& operator=(const BusSignalSubscription&) = delete;

private:
    static void received(GDBusConnection*, const char*, const char* objectPath, const char*, const char*,
                         GVariant* parameters, gpointer self) noexcept;

    GObjectRef<GDBusConnection> bus_;
    Handler handler_;
    guint id_;
};

// Whether a name has an owner on the bus: `appeared` when it gets one (also
// at first, when it has one), `vanished` when it has none (also at first).
class BusNameWatch {
public:
    BusNameWatch(GDBusConnection* bus, const char* name, std::function<void()> appeared,
                 std::function<void()> vanished);
    ~BusNameWatch();

    BusNameWatch(const BusNameWatch&) = delete;
    BusNameWatch& operator=(const BusNameWatch&) = delete;

private:
    std::function<void()> appeared_;
    std::function<void()> vanished_;
    guint id_;
};

// Tells `closed` when the connection closes: the bus went away, or someone
// closed it. The owner may drop the watch while it is told.
class BusClosedWatch {
public:
    BusClosedWatch(GDBusConnection* bus, std::function<void()> closed);
    ~BusClosedWatch();

    BusClosedWatch(const BusClosedWatch&) = delete;
    BusClosedWatch& operator=(const BusClosedWatch&) = delete;

private:
    static void closedSignal(GDBusConnection*, gboolean, GError*, gpointer self) noexcept;

    GObjectRef<GDBusConnection> bus_;
    std::function<void()> closed_;
    gulong handler_;
};

// Calls a method without blocking. `answer` gets the reply (of `replyType`),
// or null and the error; it is not called once `cancellable` is cancelled.
using BusAnswer = std::function<void(GVariant* reply, const GError* error)>;
void callBusMethod(GDBusConnection* bus, const char* name, const char* objectPath, const char* interface,
                   const char* method, GVariant* parameters, const GVariantType* replyType,
                   GCancellable* cancellable, BusAnswer answer);

// Reads a property the same way; `answer` gets its value, or null.
void getBusProperty(GDBusConnection* bus, const char* name, const char* objectPath, const char* interface,
                    const char* property, GCancellable* cancellable, std::function<void(GVariant* value)> answer);

// The changed properties (a{sv}) of a PropertiesChanged signal's
// parameters; null when they are not of its form.
GVariantRef changedProperties(GVariant* parameters);

// A fresh cancellable in `slot`, cancelling the one it held.
void renewCancellable(GObjectRef<GCancellable>& slot);
// Cancels what `slot` holds, if anything.
void cancel(const GObjectRef<GCancellable>& slot);

}  // namespace pallad::platform
