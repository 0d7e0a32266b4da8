// pallad-demo-notifications LOG_FILE
//
// A desktop notification server on the session bus for the unattended demo,
// played as a user who clicks every notification: each one shown is appended
// to LOG_FILE ("shown: <summary> | <body>"), clicked about half a second
// later ("clicked: <id>") and so closed. LOG_FILE is made once the server owns
// its name, so that it existing tells a script the server is ready. Serves
// until it is ended by a signal.

#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <set>

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg direction="out" type="as"/></method>
  <method name="Notify">
    <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
    <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
    <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
  </method>
  <method name="CloseNotification"><arg direction="in" type="u"/></method>
  <method name="GetServerInformation">
    <arg direction="out" type="s"/><arg direction="out" type="s"/>
    <arg direction="out" type="s"/><arg direction="out" type="s"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>)";

// Reasons of NotificationClosed.
constexpr guint32 kDismissedByTheUser = 2;
constexpr guint32 kClosedByACall = 3;

struct Server {
    GDBusConnection* bus;
    FILE* log;
    guint32 lastId = 0;
    std::set<guint32> shown;
};

struct Click {
    Server* server;
    guint32 id;
};

void emit(const Server& server, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(server.bus, nullptr, kPath, kName, signal, parameters, nullptr);
}

void record(const Server& server, const char* format, auto... values) {
    std::fprintf(server.log, format, values...);
    std::fflush(server.log);
}

gboolean click(gpointer data) noexcept {
    const auto& [server, id] = *static_cast<Click*>(data);
    // One closed meanwhile, or replaced and already clicked, is not there to click.
    if (server->shown.erase(id) == 0) return G_SOURCE_REMOVE;
    emit(*server, "ActionInvoked", g_variant_new("(us)", id, "default"));
    record(*server, "clicked: %u\n", id);
    emit(*server, "NotificationClosed", g_variant_new("(uu)", id, kDismissedByTheUser));
    return G_SOURCE_REMOVE;
}

void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) noexcept {
    Server& server = *static_cast<Server*>(data);
    if (g_str_equal(method, "GetCapabilities")) {
        const gchar* capabilities[] = {"body", "actions", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (g_str_equal(method, "GetServerInformation")) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "pallad-demo-notifications", "Pallad", "1", "1.2"));
    } else if (g_str_equal(method, "Notify")) {
        guint32 replacesId = 0;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", nullptr, &replacesId, nullptr, &summary, &body, nullptr,
                      nullptr, nullptr);
        const guint32 id = server.shown.contains(replacesId) ? replacesId : ++server.lastId;
        server.shown.insert(id);
        record(server, "shown: %s | %s\n", summary, body);
        g_timeout_add_full(G_PRIORITY_DEFAULT, 500, &click, new Click{&server, id},
                           +[](gpointer done) noexcept { delete static_cast<Click*>(done); });
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else {  // CloseNotification: GDBus lets through only the methods declared
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        if (server.shown.erase(id) != 0)
            emit(server, "NotificationClosed", g_variant_new("(uu)", id, kClosedByACall));
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

int fail(const char* reason) {
    std::fprintf(stderr, "pallad-demo-notifications: %s\n", reason);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pallad-demo-notifications LOG_FILE\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return fail(error->message);

    Server server{bus, nullptr, 0, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&called, nullptr, nullptr, {}};
    if (!g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, &server, nullptr, &error))
        return fail(error->message);
    // Without queueing: a server already there is the desktop's, or another demo's.
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kName, kDoNotQueue), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) return fail(error->message);
    guint32 owner = 0;
    g_variant_get(reply, "(u)", &owner);
    g_variant_unref(reply);
    if (owner != kPrimaryOwner) return fail("org.freedesktop.Notifications is already taken on the session bus");
    // Calls are answered only once the loop runs, by then with the log open.
    server.log = std::fopen(argv[1], "a");
    if (!server.log) return fail("the log file cannot be opened");

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto quit = +[](gpointer running) noexcept -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(running));
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);

    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    std::fclose(server.log);
    return 0;
}
