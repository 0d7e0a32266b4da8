/*
 * Obtains a single position from the GeoClue service through a chain of asynchronous D-Bus calls.
 * `requestFix` starts a timer, gets the connection and asks the manager for a client;
 * `startClient` subscribes to its updates and starts it; an update leads to `readLocation`, which
 * reads the position. The state lives in a shared `FixRequest` that the callbacks keep alive.
 * Success, failure and time-out all end in `finish`, and the first of them to arrive gives the
 * answer.
 */
#include "platform/gtk/DesktopLocation.h"

#include <cfloat>

#include "base/CBoundary.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "platform/gtk/BusServiceWatch.h"

namespace pallad::platform {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
// The service's "exact" level: what a picture's GPS tags are for.
constexpr guint32 kExactAccuracy = 8;

// One request, from the service's client object to its one answer.
struct FixRequest {
    // Null until the connection is made. `finish` touches it only when `signal` or `client` is
    // set, and both are set later than this.
    GObjectRef<GDBusConnection> bus;
    // The object path of the client, empty until the service has named one.
    std::string client;
    // Zero stands for "not subscribed", as zero in `timeout` stands for "no timer pending".
    guint signal = 0;
    TimerId timeout = 0;
    std::function<void(std::optional<LocationFix>)> completion;

    // Answers once and lets the client go.
    void finish(std::optional<LocationFix> fix) {
        // The completion doubles as the mark of an open request: once it is empty, later calls do
        // nothing.
        if (!completion) return;
        // Ending the subscription also lets GLib free the holder made in `startClient`, which
        // would otherwise keep the request alive.
        if (signal) g_dbus_connection_signal_unsubscribe(bus.get(), signal);
        if (timeout) timers().cancel(timeout);
        if (!client.empty()) {
            callBusMethod(bus.get(), kService, client.c_str(), kClientInterface, "Stop", nullptr, nullptr, nullptr,
                          [](GVariant*, const GError*) {});
        }
        // Moved out and cleared before the call, so that a completion which leads back here finds
        // the request already closed.
        auto answer = std::move(completion);
        completion = nullptr;
        answer(std::move(fix));
    }
};

// A property that is missing or not a double reads as 0, because the lookup then leaves `value`
// untouched.
double property(GVariant* properties, const char* name) {
    double value = 0;
    g_variant_lookup(properties, name, "d", &value);
    return value;
}

void readLocation(const std::shared_ptr<FixRequest>& request, const char* locationPath) {
    callBusMethod(request->bus.get(), kService, locationPath, "org.freedesktop.DBus.Properties", "GetAll",
                  g_variant_new("(s)", kLocationInterface), G_VARIANT_TYPE("(a{sv})"), nullptr,
                  [request](GVariant* reply, const GError* error) {
                      if (!reply) {
                          log("Location: the position cannot be read ({})", error ? error->message : "no answer");
                          request->finish(std::nullopt);
                          return;
                      }
                      // The reply is a tuple of one element, the dictionary of properties.
                      const GVariantRef properties(g_variant_get_child_value(reply, 0));
                      LocationFix fix;
                      fix.latitude = property(properties.get(), "Latitude");
                      fix.longitude = property(properties.get(), "Longitude");
                      // The service's mark for "unknown".
                      if (const double altitude = property(properties.get(), "Altitude"); altitude > -DBL_MAX) {
                          fix.altitude = altitude;
                      }
                      guint64 seconds = 0;
                      guint64 micro = 0;
                      g_variant_lookup(properties.get(), "Timestamp", "(tt)", &seconds, &micro);
                      // Seconds and microseconds become one number: 12 and 250000 give 12.25.
                      fix.timestamp = static_cast<double>(seconds) + static_cast<double>(micro) / 1e6;
                      request->finish(fix);
                  });
}

void locationUpdated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                     gpointer data) noexcept {
    guardCallback("location updated", [&] {
        const char* oldPath = nullptr;
        const char* newPath = nullptr;
        // The "&" forms borrow the strings from `parameters`, so they need no freeing but must not
        // be kept beyond this call.
        g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
        auto& request = *static_cast<std::shared_ptr<FixRequest>*>(data);
        // The service may send several updates, and each starts a read of its own. The first read
        // to come back closes the request.
        readLocation(request, newPath);
    });
}

void startClient(const std::shared_ptr<FixRequest>& request) {
    // The C callback can carry only a plain pointer, so the shared pointer itself goes on the
    // heap. The subscription owns it and deletes it through the last argument.
    auto* holder = new std::shared_ptr<FixRequest>(request);
    // Matched by the client's own path, not by the service's name: GLib learns
    // which peer owns a name only after asking the bus, and drops what that
    // peer sends before the answer, which may be this very first update.
    request->signal = g_dbus_connection_signal_subscribe(
        request->bus.get(), nullptr, kClientInterface, "LocationUpdated", request->client.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, locationUpdated, holder,
        +[](gpointer data) noexcept { delete static_cast<std::shared_ptr<FixRequest>*>(data); });
    // Sent without waiting for the replies. Messages on one connection keep their order, so the
    // properties must be set above the "Start" call to reach the service before it.
    const auto set = [&](const char* name, GVariant* value) {
        callBusMethod(request->bus.get(), kService, request->client.c_str(), "org.freedesktop.DBus.Properties", "Set",
                      g_variant_new("(ssv)", kClientInterface, name, value), nullptr, nullptr,
                      [](GVariant*, const GError*) {});
    };
    set("DesktopId", g_variant_new_string("pallad"));
    set("RequestedAccuracyLevel", g_variant_new_uint32(kExactAccuracy));
    callBusMethod(request->bus.get(), kService, request->client.c_str(), kClientInterface, "Start", nullptr, nullptr,
                  nullptr, [request](GVariant*, const GError* error) {
                      // Success brings no position yet; that comes with the signal, or else the
                      // timer ends the request.
                      if (!error) return;
                      log("Location: the location service refused ({})", error->message);
                      request->finish(std::nullopt);
                  });
}

}  // namespace

DesktopLocation::DesktopLocation(std::shared_ptr<DesktopBus> systemBus) : bus_(std::move(systemBus)) {}

void DesktopLocation::requestFix(double timeoutSeconds, std::function<void(std::optional<LocationFix>)> completion) {
    auto request = std::make_shared<FixRequest>();
    request->completion = std::move(completion);
    // Armed before the bus is asked for, so the time allowed also covers connecting and getting a
    // client.
    request->timeout = timers().schedule("location time-out", timeoutSeconds, [request] {
        // This timer has already fired; clearing the id keeps `finish` from cancelling it.
        request->timeout = 0;
        log("Location: no position within the time allowed");
        request->finish(std::nullopt);
    });
    bus_->withConnection([request](GDBusConnection* connection, const std::string& failure) {
        if (!connection) {
            log("Location: no location service ({})", failure);
            request->finish(std::nullopt);
            return;
        }
        request->bus = retained(connection);
        callBusMethod(connection, kService, "/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager",
                      "GetClient", nullptr, G_VARIANT_TYPE("(o)"), nullptr, [request](GVariant* reply, const GError* error) {
                          if (!reply) {
                              log("Location: no location service ({})", error ? error->message : "no answer");
                              request->finish(std::nullopt);
                              return;
                          }
                          const char* path = nullptr;
                          g_variant_get(reply, "(&o)", &path);
                          // Copied into the request, because `path` points into the reply.
                          request->client = path;
                          // The timer may have closed the request while the service was answering.
                          // `finish` has then already run, and a client started now would not be
                          // stopped by it.
                          if (request->completion) startClient(request);
                      });
    });
}

}  // namespace pallad::platform
