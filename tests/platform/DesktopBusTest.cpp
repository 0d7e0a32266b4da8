#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gtk/BusServiceWatch.h"
#include "platform/gtk/DesktopBus.h"
#include "support/PrivateBusPeer.h"

namespace pallad::test {
namespace {

using platform::DesktopBus;

constexpr const char* kSinkInterface = R"(
<node>
  <interface name='dev.pallad.test.Sink'>
    <method name='Take'><arg type='s' direction='in'/></method>
  </interface>
</node>)";

// A service on the test's own connection that counts the calls it takes.
struct Sink {
    GDBusConnection* peer = nullptr;
    guint object = 0;
    int taken = 0;

    // Calls still waiting to be dispatched never reach a sink that is gone.
    ~Sink() {
        if (object) g_dbus_connection_unregister_object(peer, object);
    }

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer data) noexcept {
        ++static_cast<Sink*>(data)->taken;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void publish(GDBusConnection* connection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kSinkInterface, nullptr);
        static const GDBusInterfaceVTable vtable{call, nullptr, nullptr, {}};
        peer = connection;
        object = g_dbus_connection_register_object(connection, "/sink", node->interfaces[0], &vtable, this, nullptr,
                                                   nullptr);
        g_dbus_node_info_unref(node);
    }
};

using DesktopBusTest = PrivateBusPeer;

// A client's last calls (a location client's "Stop") are sent just before its
// bus may go: closing the connection must not drop them.
TEST_F(DesktopBusTest, WhatWasSentBeforeAPrivateBusIsDroppedIsDelivered) {
    Sink sink;
    sink.publish(peer);
    auto desktopBus = DesktopBus::forAddress(bus.address());
    GDBusConnection* connection = nullptr;
    desktopBus->withConnection([&](GDBusConnection* made, const std::string&) { connection = made; });
    ASSERT_TRUE(iterateUntil([&] { return connection != nullptr; }));

    // Enough queued that the connection's writer is still at work when the
    // bus goes.
    constexpr int kCalls = 64;
    const std::string payload(64 * 1024, 'x');
    for (int i = 0; i < kCalls; ++i) {
        platform::callBusMethod(connection, g_dbus_connection_get_unique_name(peer), "/sink", "dev.pallad.test.Sink",
                                "Take", g_variant_new("(s)", payload.c_str()), nullptr, nullptr,
                                [](GVariant*, const GError*) {});
    }
    desktopBus.reset();
    EXPECT_TRUE(iterateUntil([&] { return sink.taken == kCalls; })) << sink.taken << " of " << kCalls << " arrived";
}

}  // namespace
}  // namespace pallad::test
