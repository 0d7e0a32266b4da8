#include "platform/gtk/DesktopNotifications.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "base/Log.h"
#include "platform/gtk/BusServiceWatch.h"

namespace pallad::platform {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a server invokes for a click on the notification itself.
constexpr const char* kClickAction = "default";

struct Capabilities {
    // The server reads the body as markup.
    bool bodyMarkup = false;
    // The server offers actions and reports the one the user invokes.
    bool actions = false;
};

Capabilities capabilitiesFrom(GVariant* reply) {
    Capabilities capabilities;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name)) {
        if (g_str_equal(name, "body-markup")) capabilities.bodyMarkup = true;
        if (g_str_equal(name, "actions")) capabilities.actions = true;
    }
    g_variant_iter_free(names);
    return capabilities;
}

// D-Bus strings must be UTF-8; text that is not is shown with replacement
// characters rather than refused.
GCharHolder validText(const std::string& text) { return GCharHolder(g_utf8_make_valid(text.c_str(), -1)); }

GVariant* notifyParameters(const PresentedNotification& notification, guint32 replacesId,
                           const Capabilities& capabilities) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (capabilities.actions) {
        g_variant_builder_add(&actions, "s", kClickAction);
        g_variant_builder_add(&actions, "s", "Open");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const GCharHolder appName = validText(notification.appName);
    // The summary is plain text to every server; only the body may be read
    // as markup.
    const GCharHolder summary = validText(notification.title);
    GCharHolder body = validText(notification.body);
    if (capabilities.bodyMarkup) body.reset(g_markup_escape_text(body.get(), -1));
    return g_variant_new("(susssasa{sv}i)", appName.get(), replacesId, "", summary.get(), body.get(), &actions,
                         &hints, -1);
}

void ignoreAnswer(GVariant*, const GError*) {}

}  // namespace

// The notifications shown under their keys and the conversation with the
// server about them.
class DesktopNotifications::Server : public std::enable_shared_from_this<Server> {
public:
    explicit Server(std::shared_ptr<DesktopBus> bus) : bus_(std::move(bus)) {}

    void show(const std::string& key, const PresentedNotification& notification, std::function<void()> clicked) {
        Entry& entry = entries_[key];
        entry.wanted = notification;
        entry.clicked = std::move(clicked);
        entry.closing = false;
        entry.shownAt = ++shows_;
        retireOldest();
        proceed();
    }

    void close(const std::string& key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) return;
        markClosing(found->second);
        proceed();
    }

private:
    struct Entry {
        // The latest notification shown under the key, not yet sent.
        std::optional<PresentedNotification> wanted;
        std::function<void()> clicked;
        // The server's id for it, once the server has answered.
        std::optional<guint32> id;
        // A Notify awaits its answer; what follows it waits for the id.
        bool notifying = false;
        bool closing = false;
        // The order of the shows: the oldest gives way first.
        std::uint64_t shownAt = 0;
    };
    using Entries = std::map<std::string, Entry>;

    static void markClosing(Entry& entry) {
        entry.wanted.reset();
        entry.clicked = nullptr;
        entry.closing = true;
    }

    // A server that keeps every notification (and a sender that never
    // stops) would have the clicks of all of them held here: past the
    // limit, the oldest is withdrawn.
    void retireOldest() {
        std::size_t open = 0;
        auto oldest = entries_.end();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->second.closing) continue;
            ++open;
            if (oldest == entries_.end() || entry->second.shownAt < oldest->second.shownAt) oldest = entry;
        }
        if (open > kShownNotificationLimit) markClosing(oldest->second);
    }

    // Takes every notification as far as it can go now.
    void proceed() {
        bus_->withConnection([weak = weak_from_this()](GDBusConnection* connection, const std::string& failure) {
            const auto self = weak.lock();
            if (!self) return;
            if (connection) self->proceedOn(connection);
            else self->unavailable(failure);
        });
    }

    void proceedOn(GDBusConnection* connection) {
        follow(connection);
        if (!capabilities_) {
            askCapabilities(connection);
            return;
        }
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            if (entry->second.notifying) {
                ++entry;
            } else if (entry->second.closing) {
                // The server answers an error for one already gone, which
                // changes nothing.
                if (entry->second.id)
                    callBusMethod(connection, kName, kPath, kInterface, "CloseNotification",
                                  g_variant_new("(u)", *entry->second.id), nullptr, nullptr, &ignoreAnswer);
                entry = entries_.erase(entry);
            } else {
                if (entry->second.wanted) notify(connection, entry->first, entry->second);
                ++entry;
            }
        }
    }

    // Subscribes to the server's signals before anything is shown, so that no
    // click on it is missed; again on a new connection.
    void follow(GDBusConnection* connection) {
        if (connection == followed_) return;
        followed_ = connection;
        invokedSignal_ = std::make_unique<BusSignalSubscription>(
            connection, kName, kInterface, "ActionInvoked", kPath, nullptr,
            [weak = weak_from_this()](const char*, GVariant* parameters) {
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
                guint32 id = 0;
                const char* action = nullptr;
                g_variant_get(parameters, "(u&s)", &id, &action);
                // Held for the length of the click, which may drop the presenter.
                if (const auto self = weak.lock()) self->invoked(id, action);
            });
        closedSignal_ = std::make_unique<BusSignalSubscription>(
            connection, kName, kInterface, "NotificationClosed", kPath, nullptr,
            [weak = weak_from_this()](const char*, GVariant* parameters) {
                if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
                guint32 id = 0;
                g_variant_get(parameters, "(uu)", &id, nullptr);
                if (const auto self = weak.lock()) self->closed(id);
            });
    }

    void askCapabilities(GDBusConnection* connection) {
        if (askingCapabilities_) return;
        askingCapabilities_ = true;
        callBusMethod(connection, kName, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                      nullptr, [weak = weak_from_this()](GVariant* reply, const GError* error) {
                          const auto self = weak.lock();
                          if (!self) return;
                          self->askingCapabilities_ = false;
                          // Without an answer they are asked again for the next notification.
                          if (!reply) {
                              self->unavailable(error ? error->message : "no answer");
                              return;
                          }
                          self->capabilities_ = capabilitiesFrom(reply);
                          self->proceed();
                      });
    }

    void notify(GDBusConnection* connection, const std::string& key, Entry& entry) {
        GVariant* parameters = notifyParameters(*entry.wanted, entry.id.value_or(0), *capabilities_);
        entry.wanted.reset();
        entry.notifying = true;
        callBusMethod(connection, kName, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"), nullptr,
                      [weak = weak_from_this(), key](GVariant* reply, const GError* error) {
                          const auto self = weak.lock();
                          if (!self) return;
                          std::optional<guint32> id;
                          if (reply) g_variant_get(reply, "(u)", &id.emplace());
                          self->notified(key, id, error ? error->message : "no answer");
                      });
    }

    void notified(const std::string& key, std::optional<guint32> id, const std::string& failure) {
        const auto entry = entries_.find(key);
        if (entry == entries_.end()) return;
        entry->second.notifying = false;
        if (!id) {
            tellUnavailable(failure);
            entries_.erase(entry);
            return;
        }
        entry->second.id = id;
        // A replacement or a close may be waiting for the id.
        proceed();
    }

    void invoked(guint32 id, const std::string& action) {
        if (action != kClickAction) return;
        const auto entry = shownAs(id);
        if (entry == entries_.end()) return;
        // Taken, not copied: a click is reported once.
        const std::function<void()> clicked = std::exchange(entry->second.clicked, nullptr);
        if (clicked) clicked();
    }

    void closed(guint32 id) {
        const auto entry = shownAs(id);
        if (entry == entries_.end()) return;
        // A replacement on its way gets an id of its own.
        if (entry->second.notifying) entry->second.id.reset();
        else entries_.erase(entry);
    }

    // Drops every notification that is not waiting for the server's answer.
    void unavailable(const std::string& reason) {
        tellUnavailable(reason);
        std::erase_if(entries_, [](const Entries::value_type& entry) { return !entry.second.notifying; });
    }

    void tellUnavailable(const std::string& reason) {
        // Said once: every later notification would only repeat it.
        if (!toldUnavailable_) log("Notifications cannot be shown: {}", reason);
        toldUnavailable_ = true;
    }

    Entries::iterator shownAs(guint32 id) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [id](const Entries::value_type& entry) { return entry.second.id == id; });
    }

    std::shared_ptr<DesktopBus> bus_;
    std::uint64_t shows_ = 0;
    std::optional<Capabilities> capabilities_;
    bool askingCapabilities_ = false;
    Entries entries_;
    // The connection the signals are followed on, kept by the subscriptions.
    GDBusConnection* followed_ = nullptr;
    std::unique_ptr<BusSignalSubscription> invokedSignal_;
    std::unique_ptr<BusSignalSubscription> closedSignal_;
    bool toldUnavailable_ = false;
};

DesktopNotifications::DesktopNotifications(std::shared_ptr<DesktopBus> sessionBus)
    : server_(std::make_shared<Server>(std::move(sessionBus))) {}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(const std::string& key, const PresentedNotification& notification,
                                std::function<void()> clicked) {
    server_->show(key, notification, std::move(clicked));
}

void DesktopNotifications::close(const std::string& key) { server_->close(key); }

}  // namespace pallad::platform
