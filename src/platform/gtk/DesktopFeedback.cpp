/*
 * Sends the badge count and the requests for haptic feedback as D-Bus messages on the session bus.
 * Both classes hand the bus a lambda that runs at once on an open connection, or later when the
 * attempt to connect ends. The lambdas capture values and not `this`, so they may run after the
 * object is gone.
 */
#include "platform/gtk/DesktopFeedback.h"

#include "base/Log.h"
#include "platform/gtk/BusServiceWatch.h"

namespace pallad::platform {
namespace {

void logNoHaptics(std::string_view reason) { log("Vibration: no haptics service on this desktop ({})", reason); }

}  // namespace

DesktopLauncherBadge::DesktopLauncherBadge(std::shared_ptr<DesktopBus> sessionBus) : bus_(std::move(sessionBus)) {}

void DesktopLauncherBadge::checkAvailable(std::function<void(bool)> answer) {
    bus_->withConnection([answer = std::move(answer)](GDBusConnection* connection, const std::string&) {
        // True means that the session bus was reached, not that a dock is listening.
        answer(connection != nullptr);
    });
}

void DesktopLauncherBadge::show(const std::string& appIdentifier, std::int64_t count) {
    // The shared flag is set at the first failure to connect and not cleared by a later success.
    bus_->withConnection([told = toldUnavailable_, appIdentifier, count](GDBusConnection* connection, const std::string& failure) {
        if (!connection) {
            // Said once: every later number would only repeat it.
            if (!*told) log("APPBadge: the badge cannot be shown ({})", failure);
            *told = true;
            return;
        }
        const std::string uri = "application://" + appIdentifier + ".desktop";
        // The hash turns the URI into digits, which an object path allows, and gives one
        // application the same path at each call.
        const std::string path = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(uri.c_str()));
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
        // A count of zero or less hides the badge.
        g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
        GError* error = nullptr;
        // With no destination the signal is broadcast. `g_variant_new` consumes the builder and
        // the call takes the floating value, so neither is released here.
        g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                      g_variant_new("(sa{sv})", uri.c_str(), &properties), &error);
        if (const GErrorHolder failed(error); failed) log("APPBadge: the badge cannot be shown ({})", failed->message);
    });
}

DesktopHaptics::DesktopHaptics(std::shared_ptr<DesktopBus> sessionBus) : bus_(std::move(sessionBus)) {}

void DesktopHaptics::vibrate(const std::string& appIdentifier) {
    bus_->withConnection([appIdentifier](GDBusConnection* connection, const std::string& failure) {
        if (!connection) {
            logNoHaptics(failure);
            return;
        }
        GVariantBuilder hints;
        // Nothing is added to the dictionary, but the method's signature still requires it.
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        callBusMethod(connection, "org.sigxcpu.Feedback", "/org/sigxcpu/Feedback", "org.sigxcpu.Feedback",
                      "TriggerFeedback",
                      g_variant_new("(ssa{sv}i)", appIdentifier.c_str(), "button-pressed", &hints, -1),
                      G_VARIANT_TYPE("(u)"), nullptr, [](GVariant*, const GError* error) {
                          // The number in a successful reply is not used.
                          if (error) logNoHaptics(error->message);
                      });
    });
}

}  // namespace pallad::platform
