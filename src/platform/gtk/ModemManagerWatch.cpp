/*
 * Keeps a map from object path to access technology bits and hands the listener the bits of the
 * whole map after a change. A GetManagedObjects snapshot fills the map when the service appears on
 * the bus; besides it, three signal subscriptions add, update and remove entries. Snapshot and
 * signals both go through update(), and report() joins the entries. When the service leaves, the
 * request under way is cancelled and the map emptied, so the listener hears 0.
 */
#include "platform/gtk/ModemManagerWatch.h"

namespace pallad::platform {
namespace {

constexpr const char* kService = "org.freedesktop.ModemManager1";
constexpr const char* kRootPath = "/org/freedesktop/ModemManager1";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";

}  // namespace

// The callbacks capture `this`, so the object must stay where it is. name_ is built last because
// appeared() and vanished() use the bus, the map and the cancellable.
ModemManagerWatch::ModemManagerWatch(GDBusConnection* bus, Listener listener)
    : bus_(retained(bus)),
      listener_(std::move(listener)),
      interfacesAdded_(bus, kService, kObjectManager, "InterfacesAdded", kRootPath, nullptr,
                       [this](const char*, GVariant* parameters) {
                           if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa{sa{sv}})"))) return;
                           const char* path = nullptr;
                           GVariant* interfaces = nullptr;
                           g_variant_get(parameters, "(&o@a{sa{sv}})", &path, &interfaces);
                           const GVariantRef owned(interfaces);
                           // An object that gains other interfaces but not the modem one changes
                           // neither the map nor what the listener knows.
                           if (GVariantRef modem{g_variant_lookup_value(interfaces, kModemInterface, nullptr)}) {
                               update(path, modem.get());
                               report();
                           }
                       }),
      interfacesRemoved_(bus, kService, kObjectManager, "InterfacesRemoved", kRootPath, nullptr,
                         [this](const char*, GVariant* parameters) {
                             if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oas)"))) return;
                             const char* path = nullptr;
                             const char** interfaces = nullptr;
                             g_variant_get(parameters, "(&o^a&s)", &path, &interfaces);
                             // The array is GLib's; its strings belong to `parameters`.
                             const std::unique_ptr<const char*, GFree> owned(interfaces);
                             // erase() gives the number of entries removed, so an unknown path
                             // causes no report.
                             if (g_strv_contains(interfaces, kModemInterface) && modems_.erase(path)) report();
                         }),
      propertiesChanged_(bus, kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr,
                         kModemInterface,
                         [this](const char* path, GVariant* parameters) {
                             if (const GVariantRef changed = changedProperties(parameters)) {
                                 update(path, changed.get());
                                 report();
                             }
                         }),
      name_(bus, kService, [this] { appeared(); }, [this] { vanished(); }) {}

ModemManagerWatch::~ModemManagerWatch() { cancel(presence_); }

void ModemManagerWatch::appeared() {
    renewCancellable(presence_);
    callBusMethod(bus_.get(), kService, kRootPath, kObjectManager, "GetManagedObjects", nullptr,
                  G_VARIANT_TYPE("(a{oa{sa{sv}}})"), presence_.get(), [this](GVariant* reply, const GError*) {
                      // Without a reply the map stays as the signals have left it.
                      if (!reply) return;
                      // The reply lists the service's objects in full, so it replaces the entries
                      // instead of adding to them.
                      modems_.clear();
                      const GVariantRef objects(g_variant_get_child_value(reply, 0));
                      GVariantIter each;
                      g_variant_iter_init(&each, objects.get());
                      const char* path = nullptr;
                      GVariant* interfaces = nullptr;
                      while (g_variant_iter_next(&each, "{&o@a{sa{sv}}}", &path, &interfaces)) {
                          const GVariantRef owned(interfaces);
                          if (GVariantRef modem{g_variant_lookup_value(interfaces, kModemInterface, nullptr)}) {
                              update(path, modem.get());
                          }
                      }
                      report();
                  });
}

void ModemManagerWatch::vanished() {
    cancel(presence_);
    modems_.clear();
    report();
}

void ModemManagerWatch::update(const std::string& path, GVariant* properties) {
    // Properties that lack AccessTechnologies leave a known modem alone: one stored with 0x4000
    // keeps it when only its signal quality changes, while a path not seen before gets 0.
    guint32 bits = 0;
    // A modem that does not say yet counts as one without technology.
    if (g_variant_lookup(properties, "AccessTechnologies", "u", &bits) || !modems_.count(path)) modems_[path] = bits;
}

void ModemManagerWatch::report() {
    std::uint32_t all = 0;
    // With one modem at 0x4000 and another at 0x20 the listener gets 0x4020; an empty map gives 0.
    for (const auto& modem : modems_) all |= modem.second;
    listener_(all);
}

}  // namespace pallad::platform
