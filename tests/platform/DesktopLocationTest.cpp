/*
 * Plays a GeoClue2 location service on a private bus and checks what DesktopLocation makes of it.
 * A request fetches a client from the manager object, writes the client's properties, starts it,
 * and follows the path in the LocationUpdated signal to the object holding the position. The fake
 * answers these calls from GLib's loop and records what it was told. A test therefore publishes
 * the fake, iterates the loop until the request is answered or a deadline passes, and then
 * compares both the fix and the records.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/DesktopLocation.h"
#include "platform/gtk/DesktopPlatform.h"
#include "support/PrivateBusPeer.h"

namespace pallad::test {
namespace {

using platform::DesktopBus;
using platform::LocationFix;

// The order of the interfaces matters: publish() picks them by index, 0 for the manager, 1 for the
// client and 2 for the location.
constexpr const char* kInterfaces = R"(
<node>
  <interface name='org.freedesktop.GeoClue2.Manager'>
    <method name='GetClient'><arg type='o' direction='out'/></method>
  </interface>
  <interface name='org.freedesktop.GeoClue2.Client'>
    <method name='Start'/>
    <method name='Stop'/>
    <property name='DesktopId' type='s' access='readwrite'/>
    <property name='RequestedAccuracyLevel' type='u' access='readwrite'/>
    <signal name='LocationUpdated'><arg type='o'/><arg type='o'/></signal>
  </interface>
  <interface name='org.freedesktop.GeoClue2.Location'>
    <property name='Latitude' type='d' access='read'/>
    <property name='Longitude' type='d' access='read'/>
    <property name='Altitude' type='d' access='read'/>
    <property name='Timestamp' type='(tt)' access='read'/>
  </interface>
</node>)";

constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* kLocationPath = "/org/freedesktop/GeoClue2/Location/1";

// The system's location service as the test plays it: one client, which
// reports one position when started (unless told to stay silent).
struct FakeLocationService {
    // Borrowed, and null until publish() is called. The destructor uses it only for registered
    // objects, so a service that was never published touches nothing.
    GDBusConnection* peer = nullptr;
    bool silent = false;
    // Below zero on purpose: a negative height is still a height, unlike the mark for an unknown
    // one.
    double altitude = -5;
    std::string desktopId;
    guint32 accuracy = 0;
    int starts = 0;
    int stops = 0;
    std::vector<guint> objects;

    // A call that arrived before the service goes (the last "Stop") is
    // dispatched later, into whatever then lies where the service was,
    // unless its objects are gone.
    ~FakeLocationService() {
        for (const guint object : objects) g_dbus_connection_unregister_object(peer, object);
    }

    static void call(GDBusConnection* connection, const gchar*, const gchar* path, const gchar*, const gchar* method,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer data) noexcept {
        // The pointer is the `this` that publish() registered, so the service must stay where it
        // is while its objects are registered.
        auto* service = static_cast<FakeLocationService*>(data);
        if (std::string(method) == "GetClient") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
            return;
        }
        // Start and Stop return nothing, and the empty reply goes out before the signal below, so
        // the caller sees Start succeed before it hears of a position.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (std::string(method) == "Stop") ++service->stops;
        if (std::string(method) != "Start") return;
        ++service->starts;
        if (service->silent) return;
        // The two paths are the old and the new location. "/" says there was none before, and the
        // null destination sends the signal to every subscriber.
        g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                                      g_variant_new("(oo)", "/", kLocationPath), nullptr);
    }

    static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                         gpointer data) noexcept {
        const auto* service = static_cast<FakeLocationService*>(data);
        const std::string name = property;
        if (name == "Latitude") return g_variant_new_double(-23.5);
        if (name == "Longitude") return g_variant_new_double(-46.625);
        if (name == "Altitude") return g_variant_new_double(service->altitude);
        // Seconds and microseconds: 1'700'000'000 and 250'000 make 1'700'000'000.25. The casts are
        // needed because "t" reads a 64-bit value from the variable arguments.
        if (name == "Timestamp") return g_variant_new("(tt)", guint64(1'700'000'000), guint64(250'000));
        return nullptr;
    }

    static gboolean set(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                        GVariant* value, GError**, gpointer data) noexcept {
        auto* service = static_cast<FakeLocationService*>(data);
        if (std::string(property) == "DesktopId") service->desktopId = g_variant_get_string(value, nullptr);
        if (std::string(property) == "RequestedAccuracyLevel") service->accuracy = g_variant_get_uint32(value);
        return TRUE;
    }

    void publish(GDBusConnection* connection) {
        peer = connection;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
        static const GDBusInterfaceVTable vtable{call, get, set, {}};
        const struct {
            const char* path;
            int interface;
        } published[] = {{"/org/freedesktop/GeoClue2/Manager", 0}, {kClientPath, 1}, {kLocationPath, 2}};
        for (const auto& object : published) {
            // All three objects share one vtable and one service; the handlers tell calls apart by
            // method or property name alone. Each registration keeps its own reference to its
            // interface, so the node can be released after the loop.
            objects.push_back(g_dbus_connection_register_object(connection, object.path,
                                                                node->interfaces[object.interface], &vtable, this,
                                                                nullptr, nullptr));
        }
        g_dbus_node_info_unref(node);
        // Asked for last, so that whoever finds the name owned also finds the objects behind it.
        g_bus_own_name_on_connection(connection, "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                     nullptr, nullptr, nullptr);
    }
};

class DesktopLocationTest : public PrivateBusPeer {
protected:
    // One request's answer, waited for on GLib's loop.
    std::optional<LocationFix> fix(double timeout = 10) {
        // Each call makes its own DesktopLocation, which is gone when fix() returns, so no request
        // carries over into the next.
        platform::DesktopLocation location(DesktopBus::forAddress(bus.address()));
        bool answered = false;
        std::optional<LocationFix> got;
        location.requestFix(timeout, [&](std::optional<LocationFix> answer) {
            EXPECT_FALSE(answered) << "answered twice";
            answered = true;
            got = answer;
        });
        // The wait is five seconds longer than the request's own limit, so the request should give
        // up first: fix(0.3) waits up to 5.3 seconds. An empty result then means an empty answer,
        // since a missing answer fails here.
        EXPECT_TRUE(iterateUntil([&] { return answered; }, timeout + 5));
        return got;
    }

    platform::DesktopPlatform desktop;
};

TEST_F(DesktopLocationTest, TheFirstPositionOfTheServiceIsTheFix) {
    FakeLocationService service;
    service.publish(peer);
    auto got = fix();
    ASSERT_TRUE(got);
    EXPECT_DOUBLE_EQ(got->latitude, -23.5);
    EXPECT_DOUBLE_EQ(got->longitude, -46.625);
    EXPECT_EQ(got->altitude, -5);
    EXPECT_DOUBLE_EQ(got->timestamp, 1'700'000'000.25);
    EXPECT_EQ(service.desktopId, "pallad");
    EXPECT_EQ(service.accuracy, 8u);
    // The client is let go once answered.
    EXPECT_TRUE(iterateUntil([&] { return service.stops == 1; }));

    // The service's mark for an unknown altitude.
    service.altitude = -1.7976931348623157e308;
    // The second request must read the altitude anew. It still yields a fix, only one without a
    // height, whereas -5 above was passed on as it was.
    got = fix();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->altitude);
}

TEST_F(DesktopLocationTest, NoServiceOrNoPositionInTimeIsNoFix) {
    // Nothing owns the service's name yet, so the request has to end without a position.
    EXPECT_FALSE(fix());
    EXPECT_TRUE(logs->contains("Location: no location service"));

    FakeLocationService service;
    service.silent = true;
    service.publish(peer);
    EXPECT_FALSE(fix(0.3));
    // One start shows that the request got as far as a running client, so it was the time limit
    // that ended it and not a missing service.
    EXPECT_EQ(service.starts, 1);
    EXPECT_TRUE(logs->contains("Location: no position within the time allowed"));
}

}  // namespace
}  // namespace pallad::test
