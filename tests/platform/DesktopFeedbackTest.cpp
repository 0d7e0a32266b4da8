/*
 * Plays the desktop's side of two D-Bus conversations, the launcher badge and the haptics service,
 * on a private bus. The fixture's peer connection listens for the badge's signals or answers the
 * haptics calls, while the object under test reaches the same bus by its address. Everything
 * travels asynchronously through the main loop, so each test runs the loop until the awaited
 * effect shows and only then checks. The cases without a bus or a service check that the failure
 * is logged in a single line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/DesktopFeedback.h"
#include "support/PrivateBusPeer.h"
#include "support/ScopedEnvironment.h"

namespace pallad::test {
namespace {

using platform::DesktopBus;

using DesktopFeedback = PrivateBusPeer;

// What one signal said. The count starts at -1 so that a signal without a count can be told from
// one that says 0: a failed lookup leaves the field as it was.
struct BadgeUpdate {
    std::string path;
    std::string appUri;
    gint64 count = -1;
    bool visible = false;
};

TEST_F(DesktopFeedback, TheBadgeIsTheLauncherEntrySignalOnTheBus) {
    std::vector<BadgeUpdate> updates;
    // No sender and no object path are given, so a signal matches by interface and member alone;
    // the badge's connection has a unique name that the test does not know beforehand.
    const guint subscription = g_dbus_connection_signal_subscribe(
        peer, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) noexcept {
            BadgeUpdate update;
            update.path = path;
            const gchar* uri = nullptr;
            GVariant* properties = nullptr;
            // "&s" borrows the string from the parameters, hence the copy into the update.
            // "@a{sv}" hands over a new reference, which is released below.
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            update.appUri = uri;
            g_variant_lookup(properties, "count", "x", &update.count);
            // A "b" is written as a gboolean, which is as wide as an int; pointing the lookup at
            // the bool field would write past it.
            gboolean visible = FALSE;
            g_variant_lookup(properties, "count-visible", "b", &visible);
            update.visible = visible;
            g_variant_unref(properties);
            static_cast<std::vector<BadgeUpdate>*>(data)->push_back(update);
        },
        &updates, nullptr);

    platform::DesktopLauncherBadge badge(DesktopBus::forAddress(bus.address()));
    bool available = false;
    badge.checkAvailable([&](bool answer) { available = answer; });
    badge.show("org.example.notes", 12);
    // Zero is still sent, as a count of 0 with visible false, so that the launcher takes the old
    // number away.
    badge.show("org.example.notes", 0);
    ASSERT_TRUE(iterateUntil([&] { return updates.size() == 2; }));
    EXPECT_TRUE(available);
    EXPECT_EQ(updates[0].appUri, "application://org.example.notes.desktop");
    EXPECT_EQ(updates[0].count, 12);
    EXPECT_TRUE(updates[0].visible);
    EXPECT_EQ(updates[1].count, 0);
    EXPECT_FALSE(updates[1].visible);
    // Both updates must come from the same object path, and that path must be valid for D-Bus.
    EXPECT_EQ(updates[0].path, updates[1].path);
    EXPECT_TRUE(g_variant_is_object_path(updates[0].path.c_str()));
    g_dbus_connection_signal_unsubscribe(peer, subscription);
}

TEST_F(DesktopFeedback, WithoutABusTheBadgeCannotBeShownAndSaysSoOnce) {
    // The machine's own session bus, looked up as the application does, is nowhere.
    const ScopedEnvironment nowhere("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pallad-test-bus");
    platform::DesktopLauncherBadge badge(DesktopBus::forBus(G_BUS_TYPE_SESSION));
    std::vector<bool> answers;
    badge.show("org.example.notes", 1);
    // The answer comes later through the main loop, so it is collected in a vector, whose size
    // also shows that each question is answered once.
    badge.checkAvailable([&](bool answer) { answers.push_back(answer); });
    ASSERT_TRUE(iterateUntil([&] { return answers.size() == 1; }));
    EXPECT_TRUE(logs->contains("APPBadge: the badge cannot be shown ("));
    // A later number makes a new attempt, which fails as quietly as it can.
    badge.show("org.example.notes", 2);
    badge.checkAvailable([&](bool answer) { answers.push_back(answer); });
    ASSERT_TRUE(iterateUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    // Two attempts failed, yet there is one line in all: the second failure must not be logged
    // again.
    EXPECT_EQ(logs->lines().size(), 1u);
}

// A haptics service of the test's own, recording what it is asked.
struct FakeHaptics {
    std::vector<std::string> calls;  // "<app id> <event>"
};

constexpr const char* kHapticsInterface = R"(<node><interface name="org.sigxcpu.Feedback">
  <method name="TriggerFeedback">
    <arg direction="in" type="s" name="app_id"/><arg direction="in" type="s" name="event"/>
    <arg direction="in" type="a{sv}" name="hints"/><arg direction="in" type="i" name="timeout"/>
    <arg direction="out" type="u" name="id"/>
  </method></interface></node>)";

TEST_F(DesktopFeedback, VibrationAsksTheHapticsServiceForAShortEvent) {
    FakeHaptics service;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kHapticsInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) noexcept {
            const gchar* app = nullptr;
            const gchar* event = nullptr;
            // The null places skip the hints and the timeout, which the test does not look at.
            // Both strings are borrowed, and copied on the next line.
            g_variant_get(parameters, "(&s&sa{sv}i)", &app, &event, nullptr, nullptr);
            static_cast<FakeHaptics*>(data)->calls.push_back(std::string(app) + " " + event);
            // The reply has to match the declared "u" result; the number itself is arbitrary.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        },
        nullptr, nullptr, {}};
    // The object is in place before the name is requested, so whoever finds the service by its
    // name also finds the object.
    const guint object = g_dbus_connection_register_object(peer, "/org/sigxcpu/Feedback", node->interfaces[0], &vtable,
                                                           &service, nullptr, nullptr);
    // Synchronous, so that the bus has answered the request for the name before vibrate() calls
    // the service by it.
    GVariant* owned = g_dbus_connection_call_sync(peer, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.sigxcpu.Feedback", 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);

    platform::DesktopHaptics haptics(DesktopBus::forAddress(bus.address()));
    haptics.vibrate("org.example.notes");
    // The call is served by this same loop: without iterating, the handler above would not run.
    ASSERT_TRUE(iterateUntil([&] { return !service.calls.empty(); }));
    EXPECT_EQ(service.calls, std::vector<std::string>{"org.example.notes button-pressed"});
    // A call that was answered must leave no complaint in the log.
    EXPECT_FALSE(logs->contains("Vibration"));
    g_dbus_connection_unregister_object(peer, object);
    g_dbus_node_info_unref(node);
}

// The private bus runs, but nobody on it has taken the haptics name, so it is the call that fails
// and not the connection.
TEST_F(DesktopFeedback, WithoutAHapticsServiceOneLineSaysSo) {
    platform::DesktopHaptics haptics(DesktopBus::forAddress(bus.address()));
    haptics.vibrate("org.example.notes");
    ASSERT_TRUE(iterateUntil([&] { return logs->contains("Vibration: no haptics service on this desktop ("); }));
    EXPECT_EQ(logs->lines().size(), 1u);
}

}  // namespace
}  // namespace pallad::test
