/*
 * Turns the manager's PrimaryConnection into a link kind for the listener. The path comes from a
 * property read when the service appears and from PropertiesChanged afterwards; both lead to
 * follow(), which remembers it in primary_ and asks that connection for its Type. Two cancellables
 * keep the two questions apart, so a new primary connection drops only the type question.
 */
#include "platform/gtk/NetworkManagerWatch.h"

namespace pallad::platform {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManagerInterface = "org.freedesktop.NetworkManager";
constexpr const char* kActiveConnectionInterface = "org.freedesktop.NetworkManager.Connection.Active";

}  // namespace

NetworkManagerWatch::NetworkManagerWatch(GDBusConnection* bus, Listener listener)
    : bus_(retained(bus)),
      listener_(std::move(listener)),
      propertiesChanged_(bus, kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", kManagerPath,
                         kManagerInterface,
                         [this](const char*, GVariant* parameters) {
                             const GVariantRef changed = changedProperties(parameters);
                             const char* path = nullptr;
                             // The signal also tells of other properties; without
                             // PrimaryConnection among them there is nothing to follow.
                             if (changed && g_variant_lookup(changed.get(), "PrimaryConnection", "&o", &path)) {
                                 follow(path);
                             }
                         }),
      name_(bus, kService, [this] { appeared(); }, [this] { vanished(); }) {}

NetworkManagerWatch::~NetworkManagerWatch() {
    cancel(presence_);
    cancel(typeRequest_);
}

void NetworkManagerWatch::appeared() {
    renewCancellable(presence_);
    getBusProperty(bus_.get(), kService, kManagerPath, kManagerInterface, "PrimaryConnection", presence_.get(),
                   [this](GVariant* value) {
                       if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
                           follow(g_variant_get_string(value, nullptr));
                       }
                   });
}

void NetworkManagerWatch::vanished() {
    cancel(presence_);
    cancel(typeRequest_);
    // Forgotten so that the same path is asked about again when the service comes back.
    primary_.clear();
    listener_(std::nullopt);
}

void NetworkManagerWatch::follow(const std::string& path) {
    // An active connection keeps its type: the same path needs no question.
    if (path == primary_) return;
    // Stored before the answer arrives, so a repeat of the path meanwhile does not ask a second
    // time.
    primary_ = path;
    // Renewed before the test for "/", since an answer still due for the former connection would
    // otherwise follow the nullopt and undo it.
    renewCancellable(typeRequest_);
    if (path == "/") {
        listener_(std::nullopt);
        return;
    }
    getBusProperty(bus_.get(), kService, path.c_str(), kActiveConnectionInterface, "Type", typeRequest_.get(),
                   [this](GVariant* value) {
                       // A connection that went away before it answered is no route either.
                       const bool known = value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING);
                       listener_(known ? std::optional(linkKindForConnectionType(g_variant_get_string(value, nullptr)))
                                       : std::nullopt);
                   });
}

}  // namespace pallad::platform
