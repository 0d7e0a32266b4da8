/*
 * Stands in for the network services that a desktop offers: a GIO network monitor whose state a
 * test sets, and NetworkManager and ModemManager services on a bus connection the test supplies.
 * FakeBusService registers objects and passes incoming method calls and property reads to the
 * virtual call() and property(); the two derived fakes answer from their own state and signal each
 * change after updating it. Clients find a service by name only between own() and disown(), and
 * GDBus delivers requests through the main context of the thread that exported the objects, so
 * that context has to be turned.
 */
#include "platform/FakeNetworkServices.h"

#include <gtest/gtest.h>

#include "base/CBoundary.h"

namespace pallad::test {
namespace {

constexpr const char* kNetworkManagerXml = R"(<node>
  <interface name="org.freedesktop.NetworkManager">
    <property name="PrimaryConnection" type="o" access="read"/>
  </interface>
  <interface name="org.freedesktop.NetworkManager.Connection.Active">
    <property name="Type" type="s" access="read"/>
  </interface>
</node>)";

// GetManagedObjects answers with nested maps: object path, to interface name, to property name, to
// value.
constexpr const char* kModemManagerXml = R"(<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects">
      <arg name="objects" type="a{oa{sa{sv}}}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.ModemManager1.Modem">
    <property name="AccessTechnologies" type="u" access="read"/>
  </interface>
</node>)";

constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";
constexpr const char* kModemManagerRoot = "/org/freedesktop/ModemManager1";

// Asks the bus daemon about a name and expects `expected` back.
void nameRequest(GDBusConnection* bus, const char* method, GVariant* parameters, guint32 expected) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    const platform::GErrorHolder failure(error);
    ASSERT_TRUE(reply) << method << ": " << failure->message;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    EXPECT_EQ(answer, expected) << method;
}

// The fake monitor's instance: a GObject with GIO's three properties.
struct FakeMonitorInstance {
    // Has to come first, so that a GObject pointer and an instance pointer are the same address.
    GObject parent;
    gboolean available;
    GNetworkConnectivity connectivity;
};

// Numbered from 1, as GObject reserves property id 0.
enum FakeMonitorProperty : guint { kAvailable = 1, kMetered, kConnectivity };

void getFakeMonitorProperty(GObject* object, guint property, GValue* value, GParamSpec*) noexcept {
    const auto* self = reinterpret_cast<FakeMonitorInstance*>(object);
    switch (property) {
        case kAvailable: g_value_set_boolean(value, self->available); break;
        case kMetered: g_value_set_boolean(value, FALSE); break;
        case kConnectivity: g_value_set_enum(value, self->connectivity); break;
        default: break;
    }
}

GType fakeMonitorType() {
    // A GType name can be registered only once per process, so the result is kept in a static.
    static const GType type = [] {
        const GTypeInfo info{
            sizeof(GObjectClass),
            nullptr,
            nullptr,
            +[](gpointer klass, gpointer) noexcept {
                auto* objectClass = static_cast<GObjectClass*>(klass);
                objectClass->get_property = &getFakeMonitorProperty;
                // Binds the interface's property to an id that get_property understands. The
                // lookup by name works since the class is initialised on first use, after both
                // interfaces have been added below.
                g_object_class_override_property(objectClass, kAvailable, "network-available");
                g_object_class_override_property(objectClass, kMetered, "network-metered");
                g_object_class_override_property(objectClass, kConnectivity, "connectivity");
            },
            nullptr,
            nullptr,
            sizeof(FakeMonitorInstance),
            0,
            +[](GTypeInstance* instance, gpointer) noexcept {
                auto* self = reinterpret_cast<FakeMonitorInstance*>(instance);
                self->available = TRUE;
                self->connectivity = G_NETWORK_CONNECTIVITY_FULL;
            },
            nullptr,
        };
        const GType registered = g_type_register_static(G_TYPE_OBJECT, "PalladFakeGioMonitor", &info, GTypeFlags{});
        // GIO's monitor interface needs GInitable; the fake is ready at once.
        const GInterfaceInfo initable{+[](gpointer iface, gpointer) noexcept {
                                          static_cast<GInitableIface*>(iface)->init =
                                              +[](GInitable*, GCancellable*, GError**) noexcept -> gboolean {
                                              return TRUE;
                                          };
                                      },
                                      nullptr, nullptr};
        // Has to precede the monitor interface, which GObject refuses to add to a type lacking
        // this prerequisite.
        g_type_add_interface_static(registered, G_TYPE_INITABLE, &initable);
        const GInterfaceInfo monitor{nullptr, nullptr, nullptr};
        g_type_add_interface_static(registered, G_TYPE_NETWORK_MONITOR, &monitor);
        return registered;
    }();
    return type;
}

}  // namespace

FakeGioMonitor::FakeGioMonitor() : monitor_(static_cast<GNetworkMonitor*>(g_object_new(fakeMonitorType(), nullptr))) {}

void FakeGioMonitor::set(bool available, GNetworkConnectivity connectivity) {
    auto* self = reinterpret_cast<FakeMonitorInstance*>(monitor_.get());
    // Both fields are stored before anything is announced, so a handler of either signal reads the
    // new state.
    self->available = available;
    self->connectivity = connectivity;
    g_object_notify(G_OBJECT(monitor_.get()), "connectivity");
    g_signal_emit_by_name(monitor_.get(), "network-changed", self->available);
}

FakeBusService::FakeBusService(GDBusConnection* bus, std::string name, const char* introspection)
    : bus_(platform::retained(bus)),
      name_(std::move(name)),
      introspection_(g_dbus_node_info_new_for_xml(introspection, nullptr)) {}

FakeBusService::~FakeBusService() {
    // The registrations carry this object's address as their user data, so they have to end before
    // it does.
    for (const auto& [path, id] : objects_) g_dbus_connection_unregister_object(bus_.get(), id);
    g_dbus_node_info_unref(introspection_);
}

// Waits for the daemon's reply, so the name is held on return. The derived constructors have
// exported their main objects by then, so a client that sees the name appear finds them. Calling
// this again while the name is held gets 4, already the owner, and fails the expectation.
void FakeBusService::own() {
    // 4: do not queue; 1: now the primary owner.
    nameRequest(bus_.get(), "RequestName", g_variant_new("(su)", name_.c_str(), 4u), 1u);
}

void FakeBusService::disown() {
    // 1: released.
    nameRequest(bus_.get(), "ReleaseName", g_variant_new("(s)", name_.c_str()), 1u);
}

void FakeBusService::exportObject(const std::string& path, const char* interface) {
    // One table serves both bus fakes, with the instance passed as user data. There is no setter
    // because the introspection data declares its properties read-only.
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const char*, const char* objectPath, const char*, const char* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer self) noexcept {
            guardCallback("fake service call", [&] {
                auto& service = *static_cast<FakeBusService*>(self);
                ++service.requests_;
                // Answers the invocation and gives it up; a null result is sent as an empty reply.
                g_dbus_method_invocation_return_value(invocation, service.call(objectPath, method));
            });
        },
        +[](GDBusConnection*, const char*, const char* objectPath, const char*, const char* property, GError**,
            gpointer self) noexcept {
            // The lookups behind this can throw, as typeByPath_.at does for an unknown path, and
            // an exception must not pass through GDBus's C code.
            return guardCallback("fake service property", static_cast<GVariant*>(nullptr), [&] {
                auto& service = *static_cast<FakeBusService*>(self);
                ++service.requests_;
                return service.property(objectPath, property);
            });
        },
        nullptr,
        {},
    };
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(
        bus_.get(), path.c_str(), g_dbus_node_info_lookup_interface(introspection_, interface), &vtable, this,
        nullptr, &error);
    const platform::GErrorHolder failure(error);
    ASSERT_NE(id, 0u) << path << ": " << failure->message;
    objects_[path + " " + interface] = id;
}

void FakeBusService::unexportObject(const std::string& path) {
    for (auto it = objects_.begin(); it != objects_.end();) {
        // The space keeps whole paths apart: removing /Modem/1 must not match /Modem/10.
        if (it->first.starts_with(path + " ")) {
            g_dbus_connection_unregister_object(bus_.get(), it->second);
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeBusService::emit(const std::string& path, const char* interface, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_.get(), nullptr, path.c_str(), interface, signal, parameters, nullptr);
}

void FakeBusService::emitPropertyChange(const std::string& path, const char* interface, const char* property,
                                        GVariant* value) {
    // Handing the builder to g_variant_new ends it, so it needs no clearing. The null for the last
    // array gives an empty list of invalidated properties.
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", property, value);
    emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", interface, &changed, nullptr));
}

GVariant* FakeBusService::call(const std::string&, const std::string&) { return nullptr; }

FakeNetworkManager::FakeNetworkManager(GDBusConnection* bus)
    : FakeBusService(bus, "org.freedesktop.NetworkManager", kNetworkManagerXml) {
    exportObject("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager");
}

// An empty type means no primary connection, written as the path "/". Otherwise a new object is
// made each time, even for a type used before: the first is ActiveConnection/1, the next
// ActiveConnection/2. Entries are not removed, so the count plus one is a free number.
void FakeNetworkManager::setPrimaryConnection(const std::string& type) {
    if (type.empty()) {
        primary_ = "/";
    } else {
        primary_ = "/org/freedesktop/NetworkManager/ActiveConnection/" + std::to_string(typeByPath_.size() + 1);
        typeByPath_[primary_] = type;
        // Exported before the change is announced, so a client that reads Type on the signal gets
        // an answer.
        exportObject(primary_, "org.freedesktop.NetworkManager.Connection.Active");
    }
    emitPropertyChange("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "PrimaryConnection",
                       g_variant_new_object_path(primary_.c_str()));
}

GVariant* FakeNetworkManager::property(const std::string& path, const std::string& name) {
    if (name == "PrimaryConnection") return g_variant_new_object_path(primary_.c_str());
    return g_variant_new_string(typeByPath_.at(path).c_str());
}

FakeModemManager::FakeModemManager(GDBusConnection* bus)
    : FakeBusService(bus, "org.freedesktop.ModemManager1", kModemManagerXml) {
    exportObject(kModemManagerRoot, "org.freedesktop.DBus.ObjectManager");
}

std::string FakeModemManager::modemPath(std::size_t modem) {
    return std::string(kModemManagerRoot) + "/Modem/" + std::to_string(modem);
}

// Returns a floating value of one interface holding one property; the @ in the callers' format
// strings takes it as it is. A modem already removed makes at() throw.
GVariant* FakeModemManager::modemInterfaces(std::size_t modem) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "AccessTechnologies", g_variant_new_uint32(modems_.at(modem)));
    GVariantBuilder interfaces;
    g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_add(&interfaces, "{sa{sv}}", kModemInterface, &properties);
    return g_variant_builder_end(&interfaces);
}

std::size_t FakeModemManager::addModem(std::uint32_t accessTechnologies) {
    // Numbers are not reused, so a new modem does not turn up at the path of a removed one.
    const std::size_t modem = next_++;
    modems_[modem] = accessTechnologies;
    exportObject(modemPath(modem), kModemInterface);
    emit(kModemManagerRoot, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
         g_variant_new("(o@a{sa{sv}})", modemPath(modem).c_str(), modemInterfaces(modem)));
    return modem;
}

void FakeModemManager::setAccessTechnologies(std::size_t modem, std::uint32_t accessTechnologies) {
    modems_.at(modem) = accessTechnologies;
    emitPropertyChange(modemPath(modem), kModemInterface, "AccessTechnologies", g_variant_new_uint32(accessTechnologies));
}

void FakeModemManager::removeModem(std::size_t modem) {
    // The object and its state go first, so a client that asks again on the signal no longer finds
    // the modem.
    modems_.erase(modem);
    unexportObject(modemPath(modem));
    const char* interfaces[] = {kModemInterface, nullptr};
    emit(kModemManagerRoot, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved",
         g_variant_new("(o^as)", modemPath(modem).c_str(), interfaces));
}

GVariant* FakeModemManager::property(const std::string& path, const std::string&) {
    for (const auto& [modem, bits] : modems_)
        if (modemPath(modem) == path) return g_variant_new_uint32(bits);
    return nullptr;
}

// GetManagedObjects is the only method declared, so the name is not checked. With no modems the
// typed builder still yields a valid empty map, and the outer parentheses make the tuple that a
// D-Bus reply needs.
GVariant* FakeModemManager::call(const std::string&, const std::string&) {
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    for (const auto& entry : modems_) {
        g_variant_builder_add(&objects, "{o@a{sa{sv}}}", modemPath(entry.first).c_str(), modemInterfaces(entry.first));
    }
    return g_variant_new("(a{oa{sa{sv}}})", &objects);
}

}  // namespace pallad::test
