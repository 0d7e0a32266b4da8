/*
 * Starts a dbus-daemon through GLib when one is on the PATH, opens connections to it, and polls
 * the default main context for a condition. Without the daemon bus_ stays null and the destructor
 * does nothing.
 */
#include "support/PrivateBus.h"

#include <glib.h>

namespace pallad::test {

PrivateBus::PrivateBus() {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    if (!daemon) return;
    g_free(daemon);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (const gchar* address = g_test_dbus_get_bus_address(bus_)) address_ = address;
}

PrivateBus::~PrivateBus() {
    if (!bus_) return;
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
}

GDBusConnection* PrivateBus::connect() const {
    // No error is asked for, so a failure shows only as null.
    return g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

bool iterateUntil(const std::function<bool()>& done, double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        // Does not block, so the deadline is checked even when no event arrives.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

}  // namespace pallad::test
