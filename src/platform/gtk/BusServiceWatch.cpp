/*
 * Wraps GDBus's C callbacks in objects and functions that take C++ handlers. The watch classes
 * register themselves as the callback's user data and unregister in their destructors, so each
 * must stay at one address while it lives. Method calls keep their state in a heap record that the
 * reply callback frees. A cancellable ties a call to its owner: once it is cancelled, the answer
 * is dropped.
 */
#include "platform/gtk/BusServiceWatch.h"

#include "base/CBoundary.h"

namespace pallad::platform {
namespace {

// GDBus takes null, not "", as "match anything" in a subscription, so an empty filter becomes
// null.
const char* orNull(const char* text) { return text && *text ? text : nullptr; }

// Holds its own reference to the cancellable, so the check in answered() works even after the
// owner has dropped or replaced its slot.
struct PendingCall {
    GObjectRef<GCancellable> cancellable;
    BusAnswer answer;
};

void answered(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    // Takes the record back from callBusMethod(), so it is freed on every path, the cancelled one
    // included.
    const std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
    const GErrorHolder error(failure);
    // Released on return: an answer that keeps the reply must take its own reference. On failure
    // the reply is null and the error is set.
    const GVariantRef owned(reply);
    // A cancelled call's owner may be gone: the answer must not run.
    if (call->cancellable && g_cancellable_is_cancelled(call->cancellable.get())) return;
    guardCallback("D-Bus answer", [&] { call->answer(reply, error.get()); });
}

}  // namespace

BusSignalSubscription::BusSignalSubscription(GDBusConnection* bus, const char* sender, const char* interface,
                                             const char* member, const char* objectPath, const char* arg0,
                                             Handler handler)
    : bus_(retained(bus)),
      handler_(std::move(handler)),
      id_(g_dbus_connection_signal_subscribe(bus, orNull(sender), orNull(interface), orNull(member),
                                             orNull(objectPath), orNull(arg0), G_DBUS_SIGNAL_FLAGS_NONE,
                                             &BusSignalSubscription::received, this, nullptr)) {}

// GDBus checks that a subscription still exists before it delivers a signal
// queued for it, so none reaches this object once it is gone.
BusSignalSubscription::~BusSignalSubscription() { g_dbus_connection_signal_unsubscribe(bus_.get(), id_); }

// The object path is passed on because a subscription made without one hears signals from every
// object.
void BusSignalSubscription::received(GDBusConnection*, const char*, const char* objectPath, const char*, const char*,
                                     GVariant* parameters, gpointer self) noexcept {
    guardCallback("D-Bus signal", [&] { static_cast<BusSignalSubscription*>(self)->handler_(objectPath, parameters); });
}

BusNameWatch::BusNameWatch(GDBusConnection* bus, const char* name, std::function<void()> appeared,
                           std::function<void()> vanished)
    : appeared_(std::move(appeared)),
      vanished_(std::move(vanished)),
      id_(g_bus_watch_name_on_connection(
          bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
          +[](GDBusConnection*, const char*, const char*, gpointer self) noexcept {
              guardCallback("D-Bus name appeared", [&] { static_cast<BusNameWatch*>(self)->appeared_(); });
          },
          +[](GDBusConnection*, const char*, gpointer self) noexcept {
              guardCallback("D-Bus name vanished", [&] { static_cast<BusNameWatch*>(self)->vanished_(); });
          },
          this, nullptr)) {}

// No callback runs after g_bus_unwatch_name().
BusNameWatch::~BusNameWatch() { g_bus_unwatch_name(id_); }

BusClosedWatch::BusClosedWatch(GDBusConnection* bus, std::function<void()> closed)
    : bus_(retained(bus)),
      closed_(std::move(closed)),
      handler_(g_signal_connect(bus, "closed", G_CALLBACK(&BusClosedWatch::closedSignal), this)) {}

// `bus_` holds a reference, so the connection still exists here even if everyone else let go of
// it.
BusClosedWatch::~BusClosedWatch() { g_signal_handler_disconnect(bus_.get(), handler_); }

void BusClosedWatch::closedSignal(GDBusConnection*, gboolean, GError*, gpointer self) noexcept {
    guardCallback("D-Bus connection closed", [self] {
        // A copy runs: the owner may drop the watch, and with it `closed_`.
        const std::function<void()> closed = static_cast<BusClosedWatch*>(self)->closed_;
        closed();
    });
}

void callBusMethod(GDBusConnection* bus, const char* name, const char* objectPath, const char* interface,
                   const char* method, GVariant* parameters, const GVariantType* replyType,
                   GCancellable* cancellable, BusAnswer answer) {
    // Passes to answered(), which GDBus calls once for the call, from the main loop and never
    // inside this function.
    auto* call = new PendingCall{cancellable ? retained(cancellable) : nullptr, std::move(answer)};
    // A reply that is not of `replyType` arrives as an error. -1 selects GDBus's default timeout.
    g_dbus_connection_call(bus, name, objectPath, interface, method, parameters, replyType, G_DBUS_CALL_FLAGS_NONE,
                           -1, cancellable, &answered, call);
}

void getBusProperty(GDBusConnection* bus, const char* name, const char* objectPath, const char* interface,
                    const char* property, GCancellable* cancellable, std::function<void(GVariant* value)> answer) {
    callBusMethod(bus, name, objectPath, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"), cancellable,
                  [answer = std::move(answer)](GVariant* reply, const GError*) {
                      // Every failure, such as an absent service or an unknown property, reaches
                      // the caller as null without its error.
                      if (!reply) {
                          answer(nullptr);
                          return;
                      }
                      GVariant* value = nullptr;
                      // Unpacks the variant and returns a new reference to its content: a reply of
                      // (<true>,) gives the plain boolean true. `owned` drops that reference after
                      // the answer, so the value is only borrowed there.
                      g_variant_get(reply, "(v)", &value);
                      const GVariantRef owned(value);
                      answer(value);
                  });
}

GVariantRef changedProperties(GVariant* parameters) {
    // The signature of a PropertiesChanged signal: interface name, changed values, names of
    // invalidated properties. Arguments of another shape give null, since g_variant_get() needs a
    // matching type.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return nullptr;
    GVariant* changed = nullptr;
    // Only the dictionary is extracted, as a new reference that the result owns; the nulls skip
    // the other two fields.
    g_variant_get(parameters, "(s@a{sv}as)", nullptr, &changed, nullptr);
    return GVariantRef(changed);
}

void renewCancellable(GObjectRef<GCancellable>& slot) {
    // Calls begun with the old cancellable stay cancelled for good, as they hold that object
    // themselves. Resetting and reusing it instead would let their late answers through.
    cancel(slot);
    slot.reset(g_cancellable_new());
}

void cancel(const GObjectRef<GCancellable>& slot) {
    // The slot keeps the cancelled object, so renewCancellable() must run before the slot serves
    // another call.
    if (slot) g_cancellable_cancel(slot.get());
}

}  // namespace pallad::platform
